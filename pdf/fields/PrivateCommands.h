#pragma once
// PRIVATE commands, script fields and the columns of DATABASE tables: the
// pieces the calculator's private commands share.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/objects/PropertyLists.h"
#include "library/script/ScriptText.h"
#include "platform/db/RecordTables.h"
#include "library/objects/Variant.h"

namespace pagrin {

class TCompatibleFieldCalculator;

// One column of a table merge.
struct tDBColrec {
  int32_t Ordinal = 0;  // 1-based record-set field filling the column; 0 none
  std::string Name;     // upper-case field name the column is bound to
  kor::Variant Value;   // Null when unset
  std::string Heading;
  std::string Format;
};

// The columns of one conversion (shared by all its calculators); index 0 is
// never filled.
using TDbColumns = std::vector<tDBColrec>;
using TDbColumnsPtr = std::shared_ptr<TDbColumns>;

// Column numbers a template may define.
constexpr int32_t kMaxDbColumn = 40;
// Grows the table to hold column n (1 to kMaxDbColumn); n. Other numbers raise.
int32_t EnsureColumns(TDbColumns& columns, int32_t n);

// Typographic quotes (bytes 145 to 148, 171, 187) as apostrophes.
std::string ReplaceTypographicQuotes(std::string text);
// Script code as written in a document: runs of backslashes as one,
// typographic quotes as straight ones, an en dash as "-".
std::string UnescapeScriptText(const std::string& text);
// Data as RTF characters (database values, headings, messages).
using platform::db::EscapeDataText;

// The object scripts see as "text": writes RTF into its calculator's output.
class tscripttext : public kor::TScriptTextObject {
  KOR_CLASS(tscripttext, kor::TScriptTextObject)
 public:
  tscripttext() = default;
  explicit tscripttext(TCompatibleFieldCalculator* calculator) : calculator_(calculator) {}

 protected:
  int32_t FontIndex(const std::string& name) override;
  std::string EscapeText(const std::string& text) const override;
  void AppendOutput(const std::string& rtf) override;

 private:
  TCompatibleFieldCalculator* calculator_ = nullptr;  // not owned; outlives the script site
};

}  // namespace pagrin
