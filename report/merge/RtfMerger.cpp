/*
 * Joins the RTF documents held in Streams into one. MergeToStream writes a small master template
 * with an @INSERT(mergestreamN) placeholder for each non-empty stream and runs TRtfExtended on it.
 * While the conversion runs, a TRtfExtendedMergeHelper hooks the engine's OnMergeRtfStream, so
 * each placeholder receives a copy of stream N. The helper puts the engine's previous handler back
 * when it is destroyed, and it passes any name without the prefix on to that handler.
 */
#include "report/merge/RtfMerger.h"

#include <charconv>

#include "library/text/KorText.h"
#include "library/text/Win1252.h"
#include "report/merge/RtfExtended.h"

namespace report {

namespace {

// Shared by the placeholders that MergeToStream writes and the name check in MergeRtfStream.
constexpr std::string_view kStreamPrefix = "mergestream";

// The index after "mergestream"; -1 when the rest is not a whole number.
int64_t StreamIndex(const std::string& name) {
  // The caller has already checked that name is at least as long as the prefix. Surrounding spaces
  // are dropped, so "mergestream 3 " gives 3.
  const std::string rest = kor::TrimSpaces(name.substr(kStreamPrefix.size()));
  int64_t index = -1;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
  // "mergestream3x" stops before "x" and gives -1, and a bare "mergestream" leaves rest empty and
  // also gives -1; a leading minus parses, and the caller rejects the negative index.
  if (error != std::errc() || end != rest.data() + rest.size() || rest.empty()) return -1;
  return index;
}

}  // namespace

int32_t TRtfMerger::AddStream(std::unique_ptr<kor::Stream> stream) {
  if (!stream) throw kor::EKorError("TRtfMerger.AddStream: no stream");
  Streams.push_back(std::move(stream));
  // This is the position just pushed, so the first stream gets 0.
  return StreamCount() - 1;
}

kor::Stream& TRtfMerger::GetStream(int32_t index) const {
  if (index < 0 || index >= StreamCount()) throw kor::EKorError("Index out of bounds");
  return *Streams[static_cast<size_t>(index)];
}

void TRtfMerger::MergeToStream(kor::Stream& target, bool landscape) {
  kor::MemoryStream master;
  TRtfExtended engine;
  // Section breaks carry each joined document's own margins.
  engine.UniformMargins = false;
  master.Write(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0 {\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}");
  // These sizes are in twips, A4 as 11906 x 16838, with width and height swapped for landscape.
  master.Write(landscape ? "\\paperw16838\\paperh11906\\landscape" : "\\paperw11906\\paperh16838");
  master.Write("\\margl1417\\margr1417\\margt1417\\margb1417\\deftab708");
  master.Write("\\sectd\\pard");
  for (size_t i = 0; i < Streams.size(); ++i) {
    // An empty stream is skipped but keeps its number i, so placeholder N still names Streams[N].
    if (Streams[i]->Size() <= 0) continue;
    master.Write("{@INSERT(mergestream" + std::to_string(i) + ") \\par}\r\n");
    if (i + 1 < Streams.size()) master.Write(Separator);
  }
  master.Write("}");
  try {
    // The helper must live through Convert; leaving the try, also by a throw, restores the
    // engine's earlier handler.
    TRtfExtendedMergeHelper helper(engine, Streams);
    master.SetPosition(0);
    engine.Convert(master, target);
  } catch (...) {
    // Emptied and rewound before rethrowing, so a failed merge never leaves partial output in
    // target.
    target.SetSize(0);
    target.SetPosition(0);
    throw;
  }
  target.SetPosition(0);
}

TRtfExtendedMergeHelper::TRtfExtendedMergeHelper(TRtfExtended& engine,
                                                 const std::vector<std::unique_ptr<kor::Stream>>& streams)
    : engine_(engine), previous_(engine.OnMergeRtfStream), streams_(streams) {
  // This captures this; the helper cannot be copied, so the pointer stays valid while the helper
  // lives.
  engine_.OnMergeRtfStream = [this](const std::string& name, kor::Stream& stream) { MergeRtfStream(name, stream); };
}

TRtfExtendedMergeHelper::~TRtfExtendedMergeHelper() { engine_.OnMergeRtfStream = previous_; }

void TRtfExtendedMergeHelper::MergeRtfStream(const std::string& name, kor::Stream& stream) {
  if (name.size() >= kStreamPrefix.size() &&
      kor::CompareText1252(name.substr(0, kStreamPrefix.size()), kStreamPrefix) == 0) {
    const int64_t index = StreamIndex(name);
    // A name that is no stream of ours inserts nothing.
    if (index < 0 || index >= static_cast<int64_t>(streams_.size())) return;
    try {
      kor::Stream& source = *streams_[static_cast<size_t>(index)];
      // The source is rewound so the whole document is copied even if it was read or inserted
      // before.
      source.SetPosition(0);
      stream.CopyFrom(source);
    } catch (const std::exception&) {
      // Half a document is worse than none.
      stream.SetSize(0);
      stream.SetPosition(0);
    }
    return;
  }
  // Names without the prefix go to the handler the engine had before, if there is one.
  if (previous_) previous_(name, stream);
}

}  // namespace report
