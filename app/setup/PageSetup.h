#pragma once
// An input page: a field setup that also holds values, one record or up to
// 101 records of one value per field. Values are addressed as FIELD on a
// one-record page and FIELD#n (n from 0) on a multi-record page; they are
// held in their stored form and given out in their internal form.
#include <QPointer>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/setup/FieldSetup.h"
#include "platform/grid/GridTypes.h"
#include "library/core/KorError.h"

namespace screen {
class TKorPanel;
class TKorWin;
class TKorGrid;
struct TKorMsg;
}  // namespace screen

namespace penvik {

KOR_ERROR_CLASS(EPageSetupError, kor::EKorError);

class TPageSetup;

// The page callbacks: a variable no page has, a field the user changed, a
// key on the page, and the page loaded or saved.
using TGetVariableEvent = std::function<void(const std::string& name, std::string& value)>;
using TFieldChangedEvent = std::function<void(TPageSetup& page, const std::string& field)>;
using TPageKeyEvent = std::function<void(TPageSetup& page, screen::TKorMsg& msg)>;
using TPageEvent = std::function<void(TPageSetup& page)>;

// The F1 help of a field: the page's help file and the field's help id. The
// program installs the help window's; without it F1 shows nothing.
using TFieldHelpHandler = std::function<bool(const std::string& helpFile, int helpId)>;
inline TFieldHelpHandler FieldHelpHandler;

// Values a pop-up leaves behind (its result after OK, the values put back
// after Cancel) are no edit of the user's, yet the results must follow them:
// the program installs its recalculation here.
using TRecalculateHandler = std::function<void()>;
inline TRecalculateHandler RecalculateHandler;

// Orders the texts of a date column: a text shorter than 8 characters is
// empty, and empty texts come after the dates.
int CompareDateTexts(const std::string& a, const std::string& b);

// Value-list modes: every field, the shown fields, the editable fields
// (status 2 or 3).
enum TStatusMode : int { smAllFields = 0, smShownFields = 1, smEditableFields = 2 };

// "NAME#1=value" -> "NAME", "#1", "value"; "NAME=A#B" -> "NAME", "", "A#B";
// all three trimmed of blanks.
void SplitNameIndexValue(const std::string& line, std::string& name, std::string& index, std::string& value);
// "NAME = value" -> "NAME", "value": split at the first "=", both trimmed.
void SplitNameValue(const std::string& line, std::string& name, std::string& value);

class TPageSetup : public TFieldSetup {
 public:
  static constexpr int kMaxRecords = 101;

  explicit TPageSetup(screen::TKorPanel* panel = nullptr);
  ~TPageSetup() override;
  std::string ClassName() const override { return "TPageSetup"; }

  // The panel the page is shown on; a panel whose owner is not a TKorForm
  // is reported ("Form not valid") and bound all the same.
  void SetPanel(screen::TKorPanel* panel);
  screen::TKorPanel* Panel() const { return panel_; }
  // The page's form was freed: its window and grid went with it.
  void ForgetScreen();

  // Each setter also reaches the pop-up groups of the page's fields.
  void SetOnGetVariable(TGetVariableEvent handler);
  void SetOnFieldChanged(TFieldChangedEvent handler);
  void SetOnPageKey(TPageKeyEvent handler);
  void SetOnPageLoaded(TPageEvent handler);
  void SetOnPageSaved(TPageEvent handler);
  void SetOnFieldSetup(TFieldSetupEvent handler);

  // The group that created the page, and whether that group is a pop-up.
  TMultiplePagesSetup* Group = nullptr;
  bool InPopup = false;
  // The pop-up groups of the fields with a Popup, in setup order.
  const std::vector<std::shared_ptr<TMultiplePagesSetup>>& PopupGroups() const { return popupGroups_; }

  // ---- On screen
  // Makes the page's window on its panel and builds it (the group does this
  // while the panel builds).
  void CreateWindow();
  void SetVisible(bool visible);
  screen::TKorWin* Window() const { return window_.get(); }
  screen::TKorGrid* Grid() const;
  void HandleWinMessage(screen::TKorMsg& msg);
  // A user's change: the page is modified and the field-changed callback
  // hears the field name, FIELD#n, or "Records=left,top,right,bottom".
  void NotifyFieldChanged(const std::string& name);
  // Warns ("Input Error") when the field's number is outside its limits.
  bool CheckLimits(int field, const std::string& name);
  // A minus typed into an editable number field that takes none: says so
  // with the field's least value ("Min. Startsaldo: 0") and gives true;
  // false for any other field.
  bool RefuseMinus(int field);
  // The entries of a field's trigger list whose fields hold what the
  // trigger gave them: their formula's value now, or the value the trigger
  // last set or kept. Asked before the changed value is stored.
  std::vector<std::string> HeldByTrigger(const TSetupItem& item);
  // Re-evaluates the fields the changed field triggers: those of `held`,
  // and the field itself when it names itself. A value typed or loaded
  // into another field is no trigger's and stays.
  void RefreshTriggered(const TSetupItem& item, const std::vector<std::string>& held);
  // The labels made from this field's value follow it; the values of the
  // fields it triggers stay as they are.
  void RefreshLabels(const TSetupItem& item);
  // Writes a value of this page into the connected pages.
  void PushToConnected(int record, int field);
  bool RunFieldPopup(const std::string& field);
  void TakePopupResult(const std::string& field);
  // The grid's events and their helpers.
  void GridEditCell(int col, int row);
  void GridAfterClipboard(const platform::ui::TGridRect& range);
  void GridCommitEdit();
  void StoreGridCell(int col, int row, bool notify);
  void FillNewRecord(int record, int position);
  // FIELD#n -> the grid cell; false when the page has no grid or no such field.
  bool CellOfName(const std::string& name, int& col, int& row) const;
  // A record of a page sorted by a field that has figures typed but no sort
  // value: the calculation and the case leave it out, and its sort cell on
  // screen says so ("mangler").
  bool RecordLeftOut(int record) const;

  // Page keys.
  bool AutoCheck() const { return autoCheck_; }
  int FieldsXPos() const { return fieldsXPos_; }
  int RecordCount() const { return recordCount_; }
  int ShowRecordCount() const { return showRecordCount_; }
  bool GridAutoSize() const { return gridAutoSize_; }
  bool MultiRecord() const { return recordCount_ > 1; }
  int RecordDirection() const { return recordDirection_; }
  const std::string& SortByField() const { return sortByField_; }
  bool ReturnBlank() const { return returnBlank_; }
  const std::vector<std::string>& ConnectTo() const { return connectTo_; }
  int FileType() const { return fileType_; }
  const std::string& DataFileName() const { return dataFileName_; }
  // The page's own INI data file (types 1 and 2 with a name), else empty.
  const std::string& OwnDataFile() const { return ownDataFile_; }
  const std::string& LoadDefaultsSection() const { return loadDefaults_; }
  const std::string& ExternalLoad() const { return externalLoad_; }

  bool Visible = true;
  bool Modified = false;

  // Reading values (internal form). A name that is not a field of the page,
  // or a record outside the page's records, raises "Finner ikke fieldID ".
  std::string GetValue(const std::string& name);
  std::string GetFormattedValue(const std::string& name);
  int GetIntValue(const std::string& name);
  double GetFloatValue(const std::string& name);
  std::string GetRecValue(int record, const std::string& field);
  std::string GetRecFormattedValue(int record, const std::string& field);
  int GetRecIntValue(int record, const std::string& field);
  // The field's index; the #n part is ignored on a multi-record page.
  int FieldIndexOfName(const std::string& name) const;
  // The stored form as the records hold it.
  const std::string& StoredValue(int record, int field) const;
  // What a record holds before anyone types into it: the field's default,
  // a formula's result as the records were built.
  const std::string& NewRecordValue(int field) const;

  // Writing a value (internal form). A fixed field keeps its value.
  void SetValue(const std::string& name, const std::string& value);

  // Lists of value lines (FIELD=value or FIELD#n=value).
  void GetRecordLines(int record, std::vector<std::string>& lines, int mode, bool withIndex);
  void GetValues(std::vector<std::string>& lines, int mode);
  // The lines of a case file. A missing line leaves a field as the page
  // holds it before the case is read (its default, a saved default, an
  // account type's figure), so an emptied figure that would come back
  // filled is written as FIELD=. Nothing else empty is written: a case with
  // no emptied figure keeps the lines it always had.
  void GetCaseValues(std::vector<std::string>& lines);
  // Notes which fields hold a value before a case names them: those a case
  // must name when they are emptied.
  void NoteUnreadValues();
  // Every field of every record, blanks and records without their sort
  // value included: the page's whole state as lines SetValues puts back.
  void GetWholeValues(std::vector<std::string>& lines);
  void GetRecordValues(std::vector<std::string>& lines, int record);
  // The lines, each ended by CR LF, cut to capacity - 1 characters and a zero.
  void GetText(char* buffer, int capacity, int mode);
  void GetRecordText(int record, char* buffer, int capacity);
  bool HasData();
  void SetValues(const std::vector<std::string>& lines, int mode);
  // Whether a line read from a file gives its field a value typing could
  // give it: no longer than the field's MaxLen; a whole, valid date in a
  // date field; one of a choice list's codes; what its pop-up can give in a
  // field filled by one; in a number field a finite number of its mask's
  // sign and decimals within the field's limits. Lines of fields the page
  // lacks, of fixed fields and empty values fit, and so does a memo's text
  // of any length.
  bool LineFitsField(const std::string& line) const;
  // Whether a line of a page of records names a record the page has room
  // for (a whole number below its record count); a line of a field the page
  // lacks, one that holds nothing, and the lines of a page of one record do.
  bool LineHasRoom(const std::string& line) const;
  // Whether a line of a file is one the page reads: it names a field of the
  // page, on a page of records with the record's index.
  bool LineNamesField(const std::string& line) const;
  // The lines of a case for records past the page's room: not on the page
  // and not calculated, but written back with the page's own, so that a
  // save never drops them.
  void KeepPastRoom(std::vector<std::string> lines) { pastRoom_ = std::move(lines); }
  const std::vector<std::string>& PastRoomLines() const { return pastRoom_; }
  // A field the page shows as a memo: free text of 80 characters or more,
  // on a page of one record, with no pop-up and no choice list.
  bool IsMemoField(int field) const;
  void SetRecordValues(int record, const std::vector<std::string>& lines);
  void SetValuesText(const std::string& text, int mode);
  void SetRecordText(int record, const std::string& text);
  // The lines of a section of an INI file; false when the file cannot be opened.
  bool LoadSection(const std::string& fileName, const std::string& section);

  // Takes a connected page's value of a field, or gives it this page's.
  void SyncConnectedField(TPageSetup& other, int record, int field);

  void GetVariable(const std::string& name, std::string& value) override;
  void GetFieldText(const std::string& field, std::string& value) override;
  void Clear() override;

  // Own data, then the import, then the page-loaded callback.
  void LoadPageData();
  // Replaces the page's section in its own data file; 0, or the errno of
  // why the file cannot be written.
  int WritePageFile();
  // A modified page writes its own data file and reports it saved. A file
  // that cannot be written is shown with its name and the page stays
  // modified, so the edit is not lost unnoticed.
  void SavePageData();
  // Copies values from the files other programs leave behind (XML or INI),
  // as the page's import setup names them.
  void ImportAliasGroups();

 protected:
  std::unique_ptr<TFieldSetup> NewParentCopy() const override;
  bool LoadGlobals() override;
  bool LoadSetupKeys() override;
  void AfterLoad() override;

 private:
  // The steps of coming alive that belong to the page's screen side and its
  // data files: saved defaults, own data and imports, pop-up groups.
  std::map<std::string, std::string> ReadSavedDefaults();
  void FixOwnDataFile();
  void CreatePopupGroups();

  void BuildPage();
  // "Min. " or "Max. ", the field's label and the limit as its mask shows it.
  std::string LimitText(int field, const std::string& which, double limit);
  // The grid moved a record to its sorted place, or sorted them all: the
  // records here move the same way, so each keeps its values, and so do
  // those of the connected pages, which hold the same records in the same
  // places (the deposits page and "Inn/ut").
  void GridRecordMoved(int from, int to);
  void GridSorted(const std::vector<int>& order);
  // A connected page's records moved (page records, from 0): this page's
  // and its grid's move the same way.
  void FollowRecordMove(int from, int to);
  void FollowRecordOrder(const std::vector<int>& order);
  // The values of the records move (page records, from 0): one record to
  // its place, or all into an order (the old indexes in their new order).
  void MoveRecordValues(int from, int to);
  void ReorderRecordValues(const std::vector<int>& order);
  bool GridHoldsAllRecords() const;
  // Gives a connected page a value of a record; its grid, when it shows
  // one, keeps its records where they are: they move as this page's move.
  void SetConnectedValue(TPageSetup& other, const std::string& name, const std::string& value);
  // Runs `change` with the grid's records held in their places: each value
  // set meanwhile goes into the record it names, and none re-sorts them.
  void KeepingRecordsInPlace(const std::function<void()>& change);
  void BuildOneRecordPage();
  void MeasureColumns(int& labels, int& fields);
  void BuildGridPage();
  void RefreshField(const std::string& entry, std::vector<TPageSetup*>& rebuild, bool defaults = true);
  // The page and field a trigger entry names ("Page.FIELD" or "FIELD" of
  // this page); false when there is none.
  bool ResolveTriggered(const std::string& entry, TPageSetup*& owner, int& field);
  // The window goes; a window whose page the panel still holds stays with the panel.
  void ReleaseWindow();
  void DropGrid();
  bool OnScreen() const;

  // The record a name addresses, or raises "Finner ikke fieldID ".
  void Locate(const std::string& name, int& record, int& field) const;
  bool InMode(int field, int mode) const;
  void RecordLines(int record, std::vector<std::string>& lines, int mode, bool withIndex, bool emptiedFigures);
  bool IsFigure(int field) const;
  std::string LinesText(const std::vector<std::string>& lines) const;
  static void CopyText(const std::string& text, char* buffer, int capacity);
  void BuildRecords(const std::map<std::string, std::string>& setAside);
  void SetValueLines(const std::vector<std::string>& lines, int mode);
  void SyncConnectedPages();

  screen::TKorPanel* panel_ = nullptr;
  QPointer<screen::TKorPanel> livePanel_;
  std::unique_ptr<screen::TKorWin> window_;
  QPointer<screen::TKorGrid> grid_;
  bool pendingEdit_ = false;
  int pendingCol_ = 0, pendingRow_ = 0;
  bool pushing_ = false;
  bool following_ = false;  // the records move as a connected page's moved
  // The stored value a trigger last set (or kept) in a field, by field index.
  std::map<int, std::string> triggerGave_;
  std::vector<std::shared_ptr<TMultiplePagesSetup>> popupGroups_;
  TGetVariableEvent onGetVariable_;
  TFieldChangedEvent onFieldChanged_;
  TPageKeyEvent onPageKey_;
  TPageEvent onPageLoaded_, onPageSaved_;
  std::string dataFileName_, loadDefaults_, externalLoad_, ownDataFile_;
  int fileType_ = 0;
  bool autoCheck_ = false;
  // By field: a value stood there before any case was read.
  std::vector<bool> filledUnread_;
  int fieldsXPos_ = 0;
  int recordCount_ = 1;
  std::vector<std::string> pastRoom_;
  int showRecordCount_ = 1;
  bool gridAutoSize_ = false;
  int recordDirection_ = 0;
  std::string sortByField_;
  bool returnBlank_ = false;
  std::vector<std::vector<std::string>> records_;
  std::vector<std::string> newRecord_;
  std::vector<std::string> connectTo_;
};

// The owner a file imported from the temporary folder must have: the user
// (tests name another).
void SetImportOwner(uid_t owner);

}  // namespace penvik
