/*
 * Computes every field as one link of the RTF token chain. FilterToken passes tokens on and
 * watches the starred bkmkstart and bkmkend groups, so each open bookmark collects the plain text
 * that follows it. When a \field word arrives, the whole field group is read and the Calculator
 * computes it. MergeFieldResult then runs a nested TFeltFlettar over the new result, so fields
 * inside it are merged the same way before the result is inserted. The nested filters share the
 * depth counter with the outer one and stop at its limit. PresetBookmarks seeds the calculator
 * before the text is read, and HookUserProps ties the header's user-properties event to the
 * filter.
 */
#include "pdf/fields/FeltFlettar.h"

#include "library/files/KorLog.h"
#include "library/text/KorText.h"
#include "library/text/RtfText.h"
#include "library/text/Win1252.h"
#include "pdf/source/RtfFile.h"

namespace pagrin {

TFeltFlettar::TFeltFlettar(IRTFSourcePtr source, bool inlinePictures, TRTFFileDocHeader& docHeader,
                           kor::IDispatch* dataObject, TFieldDepthPtr depth)
    : TCustomRTFFilter(std::move(source)),
      Calculator(std::make_unique<TCompatibleFieldCalculator>(&docHeader, inlinePictures, dataObject,
                                                              std::move(depth))) {}

void TFeltFlettar::UserPropsHandler() { Calculator->UserPropertiesRead(); }

namespace {

// The characters of RTF, what a starred group holds left out.
std::string PlainText(const std::string& rtf) {
  kor::MemoryStream input(rtf);
  TRtfStreamtokenizer tokenizer(input, true);
  std::string text;
  // depth counts the open groups; hidden holds the depth at which a starred destination opened, 0
  // while none is open, so its characters are dropped until that group closes. For "{\*\bkmkstart
  // A}x", the open brace makes depth 1 and the starred word sets hidden to 1. The closing brace
  // meets depth 1, equal to hidden, so hidden returns to 0 and "x" is kept.
  int depth = 0, hidden = 0;
  // The tokenizer has no end marker: ERtfSourceEnded is the loop's only exit.
  try {
    for (;;) {
      const TRTFSymbolDescriptor& token = tokenizer.NextToken();
      if (token.Kind == rtGroupOpen) {
        ++depth;
      } else if (token.Kind == rtGroupClose) {
        // The post-decrement compares the depth of the group being closed, before it drops.
        if (depth-- == hidden) hidden = 0;
      } else if (token.Kind == rtWord && token.Starred && hidden == 0) {
        hidden = depth;
      } else if (token.Kind == rtChar && hidden == 0 && token.CharCode < 256) {
        text += static_cast<char>(token.CharCode);
      }
    }
  } catch (const ERtfSourceEnded&) {
    // The end of the result.
  }
  return text;
}

}  // namespace

void TFeltFlettar::PresetBookmarks(const std::string& rtf) {
  for (const auto& [name, between] : kor::RtfBookmarksAhead(rtf)) {
    // A field's result is not known before it is computed: such a
    // bookmark holds nothing until it is met, never the result the
    // document was saved with, which may be another customer's.
    const bool computed = between.find("\\field") != std::string::npos;
    // SetBookmark uppercases the name, so a later REF finds it whatever its case.
    Calculator->SetBookmark(name, computed ? std::string() : PlainText(between));
  }
}

void TFeltFlettar::IntoBookmarks(const std::string& text) {
  for (auto& [name, held] : openBookmarks_) held += text;
}

void TFeltFlettar::FilterToken(IRTFSource& source) {
  const TRTFSymbolDescriptor& token = CurrentToken();
  if (bookmarkMark_ != 0) {
    if (token.Kind == rtChar && token.CharCode < 256) {
      bookmarkName_ += static_cast<char>(token.CharCode);
    } else if (token.Kind == rtGroupClose) {
      // Start and end names are trimmed and uppercased alike, so "Navn " and "NAVN" close the same
      // bookmark.
      const std::string name = kor::UpperCase1252(kor::TrimSpaces(bookmarkName_));
      if (bookmarkMark_ == 1) {
        // A repeated start for a name that is already open empties what it held so far.
        openBookmarks_[name].clear();
      } else if (const auto open = openBookmarks_.find(name); open != openBookmarks_.end()) {
        Calculator->SetBookmark(name, open->second);
        openBookmarks_.erase(open);
      }
      bookmarkMark_ = 0;
    }
    // Every token inside a bookmark mark group stops here, so none of them counts as bookmark
    // text.
    return;
  }
  if (token.Kind == rtWord && token.Starred && (IsWord(token, "bkmkstart") || IsWord(token, "bkmkend"))) {
    bookmarkMark_ = IsWord(token, "bkmkstart") ? 1 : 2;
    bookmarkName_.clear();
    return;
  }
  // Plain characters go into every open bookmark one at a time; a computed field's text is added
  // after it is merged.
  if (token.Kind == rtChar && token.CharCode < 256 && !openBookmarks_.empty())
    IntoBookmarks(std::string(1, static_cast<char>(token.CharCode)));
  if (!IsWord(CurrentToken(), "field")) return;
  kor::TRef<TRTFFieldReader> field = TRTFFieldReader::Create(FieldCount);
  // The "{" has passed; the "}" that closes the field follows the result.
  field->ReadGroup(source);
  // An IF or "=" field over the page number or count is computed for each
  // page by the body reader: it goes on as it is.
  if (field->fldinst && !TPageFieldGraphic::PiecesOf(field->fldinst->Rtf()).empty()) {
    // The field is rebuilt as a group with both parts; a missing result becomes an empty fldrslt.
    InsertText("\\field{\\*\\fldinst " + field->fldinst->Rtf() + "}{\\fldrslt " +
               (field->fldrslt ? field->fldrslt->Rtf() : std::string()) + "}");
    return;
  }
  Calculator->CalculateField(*field);
  const std::string result = MergeFieldResult(*field);
  if (!openBookmarks_.empty()) IntoBookmarks(PlainText(result));
  InsertText(result);
}

std::string TFeltFlettar::MergeFieldResult(TRTFFieldReader& field) {
  const std::string result = field.fldrslt ? field.fldrslt->Rtf() : std::string();
  // An empty result has nothing to merge, and no nested filter is made.
  if (result.empty()) return result;
  TFieldDepth& depth = *Calculator->Depth();
  // Past the depth limit the result goes on as it stands, with its fields uncomputed.
  if (depth.AtLimit()) {
    kor::Log("Felt: resultatet er nestet for dypt; feltene i det beregnes ikke");
    return result;
  }
  // The guard lives until the merged text is returned, so it spans the whole nested copy.
  TFieldDepthGuard guard(depth);
  kor::MemoryStream input(result);
  auto tokenizer = std::make_shared<TRtfStreamtokenizer>(input, true);
  // The nested filter reads the result's tokens with this filter's header, data object and depth.
  TFeltFlettar nested(tokenizer, true, DocHeader(), Calculator->DataObject(), Calculator->Depth());
  nested.Calculator->ShareConversionState(*Calculator);
  kor::MemoryStream merged;
  // Copying pulls every token through the nested filter, so its FilterToken computes each field in
  // the result.
  TRTFReader::CopySourceAsRtf(merged, nested, true);
  return merged.Data();
}

void HookUserProps(const std::shared_ptr<TFeltFlettar>& filter) {
  // A weak pointer keeps the header's callback from holding the filter alive; once the filter is
  // gone the callback does nothing.
  std::weak_ptr<TFeltFlettar> weak = filter;
  filter->DocHeader().OnUserProps = [weak](TUserPropsReader&) {
    if (auto alive = weak.lock()) alive->UserPropsHandler();
  };
}

}  // namespace pagrin
