#pragma once
// Where the drawing layer reports what it skips (unknown metafile records).
// By default the process log takes it; tests may set a sink of their own.
#include <functional>
#include <string>

namespace platform::gfx {

using GfxLogSink = std::function<void(const std::string&)>;
void SetGfxLogSink(GfxLogSink sink);
void GfxLog(const std::string& text);

}  // namespace platform::gfx
