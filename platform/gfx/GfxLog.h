#pragma once
// Where the drawing layer reports what it skips (unknown metafile records).
// The program routes it to its log; by default nothing is written.
#include <functional>
#include <string>

namespace platform::gfx {

using GfxLogSink = std::function<void(const std::string&)>;
void SetGfxLogSink(GfxLogSink sink);
void GfxLog(const std::string& text);

}  // namespace platform::gfx
