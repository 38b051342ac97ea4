#pragma once
// Format masks and filters: how a stored value (a text: numbers with a
// decimal comma and no grouping, dates as digits, codes as they are) is shown,
// read back and typed. A mask's first character decides its kind:
//   "A" or anything unnamed  free text        "N"+digit  number / whole number
//   "T"+digit  amount with "." grouping       "#DMYhmns{" literal mask
//   "_"        template of digit groups       "N"/"T" with ";" scaled number
// A mask that holds a backslash is a choice list ("text[code]\text[code]").
//
// The filters keep an analysed mask (or a choice list); the free functions
// analyse the mask on every call and serve the grids and the setup engine.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/core/KorError.h"
#include "library/KorUtils.h"

namespace screen {

KOR_ERROR_CLASS(EFilterError, kor::EKorError);
KOR_ERROR_CLASS(EChoiceListError, kor::EKorError);

// Mask kinds.
enum TMaskKind : unsigned char {
  mkFreeText = 0,
  mkNumber = 1,
  mkWholeNumber = 2,
  mkAmount = 3,
  mkLiteral = 4,
  mkTemplate = 5,
  mkScaled = 6,
};

// Sign modes of number masks.
enum TSignMode : unsigned char { smPositive = 0, smBoth = 1, smNegative = 2 };

// ---- Free functions over a mask text -------------------------------------

struct TMaskInfo {
  TMaskKind kind = mkFreeText;
  int decimals = 0;
  bool sign = false;  // the third character is "-"
  double factor = 1;
  std::string postfix;
  bool thousands = false;
  int fixedLength = 0;
};

// The display text of a stored value: through the choice list when the mask
// holds a backslash (the value itself when the list lacks that code), else by
// the mask. An empty mask shows the value as it stands.
std::string FormatWithMask(std::string_view value, std::string_view mask);
TMaskInfo AnalyzeMask(std::string_view mask);
std::string FormatValue(TMaskKind kind, std::string_view mask, std::string_view value);
std::string UnformatValue(TMaskKind kind, std::string_view mask, std::string_view text);
// The grids' way back from a display text to the stored value.
std::string UnformatDisplayText(TMaskKind kind, std::string_view mask, std::string_view text);
// Whether a typed character fits the mask; may turn "." into ",".
bool CharAllowedByMask(std::string_view mask, char& c);
int MaskDecimals(std::string_view mask);
double MaskFactor(std::string_view mask);
std::string MaskPostfix(std::string_view mask);
kor::TCharSet MaskCharSet(std::string_view mask);
// The fixed length of literal masks and templates; 0 for other masks.
int MaskFixedLength(std::string_view mask);

// The texts a field of this mask and maximum length shows at its widest: the
// longest formatting of eights that fits (digits are equally wide in the fonts
// in use), or every text of a choice list. Free text gives none: it scrolls.
std::vector<std::string> WidestMaskTexts(std::string_view mask, int maxLen);

void InsertThousandSeparators(std::string& text);
std::string RemoveThousandSeparators(std::string_view text);
// A number's text as a field reads it: blanks and no-break spaces between
// digits group them as "." does ("1 000 000"), and those around it go.
std::string NumberText(std::string_view text);
// The stored value of an amount's display text; an amount in whole kroner
// given with øre is rounded to the krone.
std::string AmountValue(std::string_view mask, std::string_view text);
// The decimals a number mask takes from the keyboard: an amount takes the
// øre even in whole kroner, to be rounded when it is read.
int TypedDecimals(std::string_view mask);
// A "." typed into an amount is taken as the decimal comma until a third
// digit follows it: then it was a thousands point ("12.345"), and the comma
// goes. `caret` counts the characters before the caret. True when it went.
bool CommaWasThousands(std::string_view mask, std::string& text, int& caret);
// Whether a field of the kind reads a paste as figures typed: amounts,
// numbers with decimals (rates) and whole numbers.
bool IsPastedNumberKind(TMaskKind kind);
// A figure as a clerk brings it from a letter, a web page, a spreadsheet
// or a calculator, read as the same figures typed are. An amount
// ("kr 1 000", "kr 1.000,-", "NOK 12 345,67", "1500.50"): a currency word
// or sign before or after is left out, "," is the decimal comma, a "." the
// decimal comma unless three digits follow it, and blanks, no-break spaces
// or points between groups of three digits group the thousands. A number
// with decimals (a rate: "2.5", "2,50 %"): a "%" after it is left out,
// and a lone "." is the decimal comma as "," is. A whole number: points and
// blanks group its thousands. `value` is its plain form ("-1500,5"). False when
// the text is no one figure the mask takes: more decimals than it takes
// (unless they are nought), a sign where it takes none, or anything else.
bool ReadPastedNumber(std::string_view mask, bool signAllowed, std::string_view text, std::string& value);
// A number field's text (without its postfix) after `pasted` replaced the
// selection, an amount's thousands grouped; `caret` goes after what was
// pasted. False, and nothing changed, when the paste or the figure it
// makes is no figure of the field.
bool PasteIntoNumber(std::string_view mask, bool signAllowed, std::string& text, int& caret, int selStart,
                     int selLength, std::string_view pasted);
void FormatScaled(std::string& text, int decimals, bool thousands, std::string_view postfix, double factor);
void FormatLiteral(std::string& text, std::string_view mask);
void FormatTemplate(std::string& text, std::string_view mask);
// The editing form of a template: every group and literal shows, an empty
// group as a single "_".
void NormalizeTemplate(std::string& text, std::string_view mask);
void PadDecimals(std::string& text, int n);
std::string DateTimeFormatToPlatform(std::string_view format);

// Whether `key` with Ctrl held asks for the pop-up calculator; `op` is the
// operator ("" for F12, which opens it without one).
bool CalculatorKeyOp(int key, unsigned char shift, std::string& op);

// The pop-up calculator, installed at start-up: gets the value and the
// operator, returns true with the new value when the user accepted.
using TCalculatorHook = std::function<bool(double& value, const std::string& op, int x, int y)>;
extern TCalculatorHook CalculatorHook;

// ---- Filters -------------------------------------------------------------

class TCustomFilter {
 public:
  virtual ~TCustomFilter() = default;

  virtual int GetDecimals() const;
  // The stored value.
  virtual std::string GetStr() const;
  virtual void SetStr(const std::string& value);
  // The display text.
  virtual std::string GetFmtStr() const;
  virtual void SetFmtStr(const std::string& text);
  // Conversions that leave the filter as it is.
  virtual std::string FormatStr(const std::string& value) const = 0;
  virtual std::string UnformatStr(const std::string& text) const = 0;

  void SetAsInteger(int n);
  int GetAsInteger() const;
  double GetAsFloat() const;
  std::string Reformat(const std::string& text) const;
};

class TFilter : public TCustomFilter {
 public:
  void SetMask(const std::string& mask);
  const std::string& Mask() const { return mask_; }
  TMaskKind Kind() const { return kind_; }
  int Decimals() const { return decimals_; }
  TSignMode SignMode() const { return signMode_; }
  bool Thousands() const { return thousands_; }
  const std::string& Postfix() const { return postfix_; }
  double Factor() const { return factor_; }
  bool HideZero() const { return hideZero_; }
  bool IsNumber() const { return kind_ == mkNumber || kind_ == mkWholeNumber || kind_ == mkAmount || kind_ == mkScaled; }

  int GetDecimals() const override { return decimals_; }
  std::string FormatStr(const std::string& value) const override;
  std::string UnformatStr(const std::string& text) const override;

  // The typing check of the analysed mask; may turn "." into ",".
  bool CharAllowed(char& c) const;

 protected:
  virtual void MaskChanged(int fixedLength) { (void)fixedLength; }

 private:
  void ReadNumberOptions();

  std::string mask_;
  TMaskKind kind_ = mkFreeText;
  int decimals_ = 0;
  TSignMode signMode_ = smPositive;
  bool thousands_ = false;
  std::string postfix_;
  double factor_ = 1;
  bool hideZero_ = false;
};

class TTextFilter : public TFilter {
 public:
  TTextFilter() { TTextFilter::Clear(); }

  virtual void Clear();
  std::string GetStr() const override;
  void SetStr(const std::string& value) override;
  std::string GetFmtStr() const override { return fmtStr_; }
  void SetFmtStr(const std::string& text) override;

  bool SaveLiterals() const { return saveLiterals_; }
  void SetSaveLiterals(bool on) { saveLiterals_ = on; }

 protected:
  void MaskChanged(int fixedLength) override;
  std::string fmtStr_;

 private:
  bool saveLiterals_ = false;
};

// A list of choices, each a text with an optional code: "Ja[1]" or "Rød".
// Items are kept one by one, so any byte may stand in an item; as one text the
// list is the items joined by backslashes.
class TChoiceList {
 public:
  using TChangeCallback = std::function<void(void* user, TChoiceList& list)>;

  int Count() const { return static_cast<int>(items_.size()); }
  std::string Get(int index) const;
  void Put(int index, const std::string& item);
  int Add(const std::string& item);
  void Insert(int index, const std::string& item);
  void Delete(int index);
  void Clear() { SetText(""); }
  void SetText(const std::string& text);
  std::string GetText() const;
  int IndexOf(std::string_view text) const;
  void Assign(const TChoiceList& source);
  void Assign(const std::vector<std::string>& lines);
  const std::vector<std::string>& Items() const { return items_; }
  // Codes are present when the first item carries one.
  bool HasCodes() const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  void SetOnChange(TChangeCallback callback, void* user) {
    onChange_ = std::move(callback);
    user_ = user;
  }

 private:
  void Changed();
  static std::string StoredForm(const std::string& item);

  std::vector<std::string> items_;
  int updateCount_ = 0;
  TChangeCallback onChange_;
  void* user_ = nullptr;
};

// Item parts and list searches shared by the filters and the free functions.
std::string ChoiceItemText(std::string_view item);
// The code of an item: between "[" and "]", or the item itself when it has no "[".
std::string ChoiceItemCode(std::string_view item);
std::vector<std::string> SplitChoiceText(std::string_view text);
std::string ChoiceTextOfCode(const std::vector<std::string>& items, std::string_view code);
std::string ChoiceCodeOfText(const std::vector<std::string>& items, std::string_view text);
// 1-based number of the first item whose text or code equals `text`; 0 when none.
int ChoiceIndexOf(std::string_view buffer, std::string_view text);

class TChoiceFilter : public TCustomFilter {
 public:
  TChoiceList& GetList() { return list_; }
  const TChoiceList& GetList() const { return list_; }
  std::string FormatStr(const std::string& code) const override;
  std::string UnformatStr(const std::string& text) const override;
  std::string ItemText(int index) const;
  std::string ItemCode(int index) const;

 private:
  TChoiceList list_;
};

// The list window a choice edit filter fills and reads: a combo box's list
// or a list box.
class TChoiceWindow {
 public:
  virtual ~TChoiceWindow() = default;
  virtual void ClearRows() = 0;
  virtual void AddRow(const std::string& text) = 0;
  virtual int SelectedRow() const = 0;  // -1 when none
  virtual void SelectRow(int row) = 0;
  virtual std::string RowText(int row) const = 0;
};

class TChoiceTextFilter : public TChoiceFilter {
 public:
  std::string GetStr() const override { return UnformatStr(text_); }
  void SetStr(const std::string& code) override { SetFmtStr(FormatStr(code)); }
  std::string GetFmtStr() const override { return text_; }
  void SetFmtStr(const std::string& text) override { text_ = text; }
  virtual void SetItemIndex(int index) { SetStr(ItemCode(index)); }
  int ItemIndex() const { return GetList().IndexOf(text_); }
  std::string FindByFirstLetter(char letter) const;
  void ReadFromWindow();

 protected:
  virtual std::string ReadSelection() const { return text_; }
  std::string text_;
};

enum TChoiceMode : unsigned char { cmComboList = 1, cmListBox = 2, cmCurrentOnly = 3 };

class TChoiceEditFilter : public TChoiceTextFilter {
 public:
  TChoiceEditFilter(TChoiceWindow* window, TChoiceMode mode) : window_(nullptr), mode_(mode) { AttachWindow(window); }

  TChoiceMode Mode() const { return mode_; }
  void SetMode(TChoiceMode mode);
  void AttachWindow(TChoiceWindow* window);
  void SetFmtStr(const std::string& text) override;
  void ShowCurrent();
  std::string ReadSelection() const override;

 private:
  void Fill();

  TChoiceWindow* window_;
  TChoiceMode mode_;
};

// The unit's shared filters.
TTextFilter& SharedTextFilter();
TChoiceFilter& SharedChoiceFilter();

}  // namespace screen
