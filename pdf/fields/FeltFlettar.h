#pragma once
// The link of the conversion's token chain that computes every field: each
// field group is read whole, computed, and replaced by its new result, in
// which further fields are merged the same way. Downstream readers see
// results only, and ask this link for the document header.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "pdf/fields/FieldCalc.h"

namespace pagrin {

class TFeltFlettar : public TCustomRTFFilter, public IHeaderSource {
 public:
  // `docHeader` is the header filter's (before this link); `depth` is shared
  // with the filter whose field result this one merges, nothing for the first.
  TFeltFlettar(IRTFSourcePtr source, bool inlinePictures, TRTFFileDocHeader& docHeader,
               kor::IDispatch* dataObject, TFieldDepthPtr depth = nullptr);

  TInfoGroupReader& InfoGroup() override { return *Calculator->DocHeader()->info; }
  TRTFFileDocHeader& DocHeader() override { return *Calculator->DocHeader(); }
  TFieldDepthPtr FieldDepth() override { return Calculator->Depth(); }
  // The header has read the document's user properties.
  virtual void UserPropsHandler();
  // Reads the bookmarks of the document's text ahead of its fields, so
  // that a REF before its bookmark finds what the bookmark holds.
  void PresetBookmarks(const std::string& rtf);

  int32_t FieldCount = 0;
  std::unique_ptr<TCompatibleFieldCalculator> Calculator;

 protected:
  void FilterToken(IRTFSource& source) override;

 private:
  std::string MergeFieldResult(TRTFFieldReader& field);
  // The text goes into every bookmark open here.
  void IntoBookmarks(const std::string& text);

  // The bookmarks of the text ({\*\bkmkstart Name}...{\*\bkmkend Name})
  // open here, by name, with what they hold so far in this letter: a REF
  // prints that, field results included, never the text saved.
  std::map<std::string, std::string> openBookmarks_;
  // 1 while a start's name is read, 2 an end's.
  int bookmarkMark_ = 0;
  std::string bookmarkName_;
};

// Hooks the header's user properties to the filter for the filter's life.
void HookUserProps(const std::shared_ptr<TFeltFlettar>& filter);

}  // namespace pagrin
