/*
 * Sends drawing-layer messages to a sink that can be set, or to the process log while no sink is
 * set.
 */
#include "platform/gfx/GfxLog.h"

#include "library/files/KorLog.h"

namespace platform::gfx {

namespace {
GfxLogSink& Sink() {
  static GfxLogSink sink;
  return sink;
}
}  // namespace

void SetGfxLogSink(GfxLogSink sink) { Sink() = std::move(sink); }

void GfxLog(const std::string& text) {
  if (Sink()) Sink()(text);
  else kor::Log(text);
}

}  // namespace platform::gfx
