#pragma once
// Joins complete RTF documents into one. The merger writes a small master
// template that pulls every non-empty document in with @INSERT and runs the
// merge engine on it, so fonts and colours end in one table and each joined
// document keeps its own page setup when the separator is a page break.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/core/Stream.h"

namespace report {

class TRtfExtended;

class TRtfMerger {
 public:
  TRtfMerger() = default;
  TRtfMerger(const TRtfMerger&) = delete;
  TRtfMerger& operator=(const TRtfMerger&) = delete;

  // Takes the stream over and gives its index (0 for the first).
  int32_t AddStream(std::unique_ptr<kor::Stream> stream);
  // kor::EKorError "Index out of bounds" for an index outside the list.
  kor::Stream& GetStream(int32_t index) const;
  int32_t StreamCount() const { return static_cast<int32_t>(Streams.size()); }
  void FreeStreams() { Streams.clear(); }
  // Writes one document of all non-empty streams in order, the separator
  // between them, on A4 portrait or landscape; target is emptied first and
  // left at position 0. Merge errors pass on with target empty.
  void MergeToStream(kor::Stream& target, bool landscape);

  std::vector<std::unique_ptr<kor::Stream>> Streams;
  std::string Separator = "\\page ";
};

// Answers the engine's @INSERT(mergestreamN) with stream N while it lives;
// every other name goes to the handler the engine had before.
class TRtfExtendedMergeHelper {
 public:
  TRtfExtendedMergeHelper(TRtfExtended& engine, const std::vector<std::unique_ptr<kor::Stream>>& streams);
  ~TRtfExtendedMergeHelper();
  TRtfExtendedMergeHelper(const TRtfExtendedMergeHelper&) = delete;
  TRtfExtendedMergeHelper& operator=(const TRtfExtendedMergeHelper&) = delete;

  void MergeRtfStream(const std::string& name, kor::Stream& stream);

 private:
  TRtfExtended& engine_;
  std::function<void(const std::string& name, kor::Stream& stream)> previous_;
  const std::vector<std::unique_ptr<kor::Stream>>& streams_;
};

}  // namespace report
