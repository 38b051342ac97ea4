#pragma once
// The calculation bridge: a product's input pages become KEY=value command
// text for Ostrel32 (and, for the savings portfolio, one Ostrel32
// calculation per portfolio row joined in a Tovra portfolio); single
// results, course tables and chart series are read back into reports. The
// first library error of a calculation is latched so the error panel can
// show its text.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/products/CalcReport.h"
#include "library/objects/Values.h"
#include "ostrel32.h"
#include "tovra.h"

namespace penvik {

class TPageSetup;

// A field's value in a record (internal form); a one-record page has only
// record 0 and names its fields without a row number.
std::string RecordValueOf(TPageSetup& page, int record, const std::string& field);

// What heads a portfolio row in the tables: its account type or fund name
// (the value of `nameField`), or its kind, "Konto" or "Fond", where it has
// none (an account of the default type), so no table or column goes
// without a heading.
std::string RowHeading(TPageSetup& page, int record, const std::string& nameField);

// The date of a deposit line's last posting within a calculation from
// `start` whose figures end on `end`: the line posts from `from` (the start
// when empty or earlier) every `interval` months (once for 0) up to `to`;
// dates "DD.MM.YYYY". Empty when it posts nothing before the end.
std::string LastPostingDate(const std::string& start, const std::string& from, const std::string& interval,
                            const std::string& to, const std::string& end);

class TCalc {
 public:
  // Every command text and every result passes through one buffer of this
  // many bytes.
  static constexpr int kBufferSize = 64000;

  TCalc();
  virtual ~TCalc();
  TCalc(const TCalc&) = delete;
  TCalc& operator=(const TCalc&) = delete;

  // Fresh library handles, then the product's input.
  void Calculate();
  // Fills one report from the results; false when its command word is not
  // one this calculation serves. A report is cleared when an error is
  // latched or nothing came back.
  bool FillReport(TCalcReport& report);
  // The latched error's text; empty when none. A course that may have lost
  // rows in the buffer is reported here too.
  virtual std::string ErrorText() = 0;
  // The two series of the product chart: paid in and gain, by month for a
  // course of up to 24 months, else by year.
  void GetSeries(std::string& axisCaption, std::vector<std::string>& xCaptions, std::string& inCaption,
                 std::string& gainCaption, kor::TValues& paidIn, kor::TValues& gain);

  // A closing total to the øre, as the course tables give it (the single
  // results of the libraries are whole kroner); empty for a name that is no
  // such total, or when the course cannot be read.
  virtual std::string ExactTotal(const std::string& name);
  // The last day the figures count, "DD.MM.YYYY": where the calculation
  // ends, which a later deposit line's date may put after "Beregn til".
  // Empty when it is not known.
  virtual std::string EndDate() { return {}; }

  virtual int BufferSize() const { return kBufferSize; }
  virtual std::string InCaption() = 0;
  virtual std::string GainCaption() = 0;
  // Legend text of a gain below nought: a loss, or debit interest.
  virtual std::string LossCaption() = 0;
  virtual std::string SeriesKey() = 0;
  virtual int TotalColumn() = 0;
  virtual int GainColumn() = 0;

  bool IsOk() const { return error_ == 0; }
  std::int32_t LatchedError() const { return error_; }
  // The buffer's text up to its terminating zero.
  std::string BufferText() const { return buffer_.data(); }

 protected:
  // Own code for the bridge's own failures; its text is in bridgeError_.
  static constexpr std::int32_t kBridgeError = -1;

  virtual void Init();
  virtual void Input() = 0;
  virtual void Terminate() = 0;
  virtual bool ReadResult(const std::string& word1, const std::string& word2, TCalcReport& report) = 0;
  // The raw result text of a key into the buffer; empty here.
  virtual void GetRaw(const std::string& key);

  void ClearError();
  void SetError(std::int32_t code);
  // Latches a failure of the bridge itself, with its text.
  void SetBridgeError(const std::string& text);
  const std::string& BridgeErrorText() const { return bridgeError_; }
  // The note on a cut course or a missing rate; empty when every result
  // came back whole. The first note stays.
  const std::string& CourseNote() const { return courseNote_; }
  void SetNote(const std::string& text);

  // The page's command text into the buffer; false when the page does not
  // exist or its text does not fit (then a bridge error is latched).
  bool InputPage(const std::string& pageName);
  bool PageText(TPageSetup& page);
  // One record's value lines into the buffer; false when they do not fit.
  bool RecordText(TPageSetup& page, int record);
  // After a course came back: one that ends within a row's length of the
  // buffer's end may have lost rows on the way.
  void CheckCourseComplete(const std::string& key);
  // Each field of a result panel from the result of its name, fetched into
  // the buffer; the first error stops.
  void FillPanel(TCalcReport& report, const std::function<std::int32_t(const std::string&)>& fetch);
  void ParseSeries(const std::string& kind, std::vector<std::string>& xCaptions, kor::TValues& paidIn,
                   kor::TValues& gain);

  char* Buffer() { return buffer_.data(); }
  std::uint16_t Capacity() const { return capacity_; }

 private:
  std::vector<char> buffer_;
  std::uint16_t capacity_;
  std::int32_t error_ = 0;
  std::string bridgeError_;
  std::string courseNote_;
};

// One Ostrel32 calculation.
class TSparCalc : public TCalc {
 public:
  // The engine's answer for a rate that the flows do not have; it stops
  // nothing else.
  static constexpr std::int16_t kNoEffectiveRate = 1016;

  ~TSparCalc() override;
  std::string ErrorText() override;
  std::string SeriesKey() override { return "Forlop4"; }
  int TotalColumn() override { return 7; }
  int GainColumn() override { return 6; }
  // "SluttInn", "SluttUt", "SluttRnt", "SluttSaldo" from the course year by year.
  std::string ExactTotal(const std::string& name) override;
  std::string EndDate() override;
  // What the results print as "Sluttdato": the end date.
  virtual std::string EndText() { return EndDate(); }
  QIHandle Handle() const { return handle_; }

 protected:
  void Init() override;
  void Terminate() override;
  bool ReadResult(const std::string& word1, const std::string& word2, TCalcReport& report) override;
  void GetRaw(const std::string& key) override;
  // Sends each existing page of the list in turn; only the first error stays.
  void InputPages(const std::vector<std::string>& pageNames);

 private:
  QIHandle handle_ = 0;
};

// The bank deposit account.
class TInnskCalc : public TSparCalc {
 public:
  std::string InCaption() override;
  std::string GainCaption() override { return "Renter"; }
  std::string LossCaption() override { return "Debetrenter"; }

 protected:
  void Input() override;
};

// The stock-fund saving.
class TAksjeCalc : public TSparCalc {
 public:
  std::string InCaption() override;
  std::string GainCaption() override { return "Gevinst"; }
  std::string LossCaption() override { return "Tap"; }

 protected:
  void Input() override;
};

// The simplified budget: no chart, so no chart captions.
class TBudsjettCalc : public TSparCalc {
 public:
  // A budget that ends where it starts counts no day: its end, the day
  // before its start, is no date its figures reach, and none is shown.
  std::string EndText() override;
  std::string InCaption() override;
  std::string GainCaption() override;
  std::string LossCaption() override;

 protected:
  void Input() override;
};

// The savings portfolio: one Ostrel32 calculation per account row and fund
// row, joined in a Tovra portfolio. Row handles follow the page's records.
class TPorteFoljeCalc : public TCalc {
 public:
  ~TPorteFoljeCalc() override;
  std::string ErrorText() override;
  std::string InCaption() override;
  std::string GainCaption() override { return "Gevinst"; }
  std::string LossCaption() override { return "Tap"; }
  std::string SeriesKey() override { return "FORLOP1 99"; }
  int TotalColumn() override { return 8; }
  int GainColumn() override { return 7; }
  // "TotInn", "TotUt", "TotAvk", "TotVerdi" from the last line of the portfolio's course.
  std::string ExactTotal(const std::string& name) override;

  // The deposit result of account row or fund row i; 0 for a row without a
  // calculation. The error latch is not touched.
  int AccountDepositOf(int row);
  int StockDepositOf(int row);
  // The last day the figures of account row or fund row i count; empty for
  // a row without a calculation.
  std::string AccountEndDate(int row);
  std::string StockEndDate(int row);
  PFHandle Handle() const { return portfolio_; }
  QIHandle AccountHandle(int row) const;
  QIHandle StockHandle(int row) const;

 protected:
  void Init() override;
  void Input() override;
  void Terminate() override;
  bool ReadResult(const std::string& word1, const std::string& word2, TCalcReport& report) override;
  void GetRaw(const std::string& key) override;

 private:
  bool AddRows(TPageSetup* page, const std::string& nameField, std::vector<QIHandle>& handles,
               TPageSetup* startStop);
  bool RowReport(const std::vector<QIHandle>& handles, const std::string& word2, TCalcReport& report);
  int DepositOf(const std::vector<QIHandle>& handles, int row);

  PFHandle portfolio_ = 0;
  std::vector<QIHandle> accounts_, stocks_;
};

}  // namespace penvik
