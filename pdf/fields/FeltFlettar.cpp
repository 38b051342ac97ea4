#include "pdf/fields/FeltFlettar.h"

#include "library/files/KorLog.h"
#include "pdf/source/RtfFile.h"

namespace pagrin {

TFeltFlettar::TFeltFlettar(IRTFSourcePtr source, bool inlinePictures, TRTFFileDocHeader& docHeader,
                           kor::IDispatch* dataObject, TFieldDepthPtr depth)
    : TCustomRTFFilter(std::move(source)),
      Calculator(std::make_unique<TCompatibleFieldCalculator>(&docHeader, inlinePictures, dataObject,
                                                              std::move(depth))) {}

void TFeltFlettar::UserPropsHandler() { Calculator->UserPropertiesRead(); }

void TFeltFlettar::FilterToken(IRTFSource& source) {
  if (!IsWord(CurrentToken(), "field")) return;
  kor::TRef<TRTFFieldReader> field = TRTFFieldReader::Create(FieldCount);
  // The "{" has passed; the "}" that closes the field follows the result.
  field->ReadGroup(source);
  // An IF or "=" field over the page number or count is computed for each
  // page by the body reader: it goes on as it is.
  if (field->fldinst && !TPageFieldGraphic::PiecesOf(field->fldinst->Rtf()).empty()) {
    InsertText("\\field{\\*\\fldinst " + field->fldinst->Rtf() + "}{\\fldrslt " +
               (field->fldrslt ? field->fldrslt->Rtf() : std::string()) + "}");
    return;
  }
  Calculator->CalculateField(*field);
  InsertText(MergeFieldResult(*field));
}

std::string TFeltFlettar::MergeFieldResult(TRTFFieldReader& field) {
  const std::string result = field.fldrslt ? field.fldrslt->Rtf() : std::string();
  if (result.empty()) return result;
  TFieldDepth& depth = *Calculator->Depth();
  if (depth.AtLimit()) {
    kor::Log("Felt: resultatet er nestet for dypt; feltene i det beregnes ikke");
    return result;
  }
  TFieldDepthGuard guard(depth);
  kor::MemoryStream input(result);
  auto tokenizer = std::make_shared<TRtfStreamtokenizer>(input, true);
  TFeltFlettar nested(tokenizer, true, DocHeader(), Calculator->DataObject(), Calculator->Depth());
  nested.Calculator->ShareConversionState(*Calculator);
  kor::MemoryStream merged;
  TRTFReader::CopySourceAsRtf(merged, nested, true);
  return merged.Data();
}

void HookUserProps(const std::shared_ptr<TFeltFlettar>& filter) {
  std::weak_ptr<TFeltFlettar> weak = filter;
  filter->DocHeader().OnUserProps = [weak](TUserPropsReader&) {
    if (auto alive = weak.lock()) alive->UserPropsHandler();
  };
}

}  // namespace pagrin
