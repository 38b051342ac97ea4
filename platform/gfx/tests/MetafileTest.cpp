/*
 * Tests the EMF writer and the metafile player together. EmfCanvas records the shared sample
 * drawing, and the bytes are walked record by record against the file format. They are also
 * replayed through PlayMetafileNative into a RecordingCanvas and compared with drawing the sample
 * directly, and, when available, converted by an external tool. Further tests cover frame scaling,
 * unknown, truncated and damaged records, and Windows metafiles built by WmfBuilder, with log
 * output captured through LogCapture.
 */
#include "platform/gfx/Metafile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

#include "platform/gfx/GfxLog.h"
#include "platform/gfx/RecordingCanvas.h"
#include "platform/gfx/tests/SampleDrawing.h"
#include "library/core/Stream.h"

using namespace platform::gfx;

namespace {

// Copies four bytes at an offset with memcpy, so the offset needs no alignment.
uint32_t U32(const std::string& d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}
int32_t I32(const std::string& d, size_t at) { return static_cast<int32_t>(U32(d, at)); }

std::string SampleEmf() {
  // 5760 by 4320 twips is 4 by 3 inches.
  EmfCanvas emf(Rect{0, 0, 5760, 4320});
  test::DrawSample(emf);
  return emf.Finish();
}

std::string SampleRecording() {
  // At 1440 pixels per inch, one pixel is one twip.
  RecordingCanvas rec(1440);
  test::DrawSample(rec);
  return rec.Dump();
}

// Sends gfx log lines into lines while the object lives, then removes the sink when it goes out of
// scope, so messages do not carry over into later tests.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() { SetGfxLogSink([this](const std::string& s) { lines.push_back(s); }); }
  ~LogCapture() { SetGfxLogSink(nullptr); }
};

}  // namespace

// The layout of the format: every record where its size says, the header's
// totals right, object handles inside the table, and each record kind the
// size its fields make.
TEST(EmfWriter, RecordsFollowTheFileFormat) {
  std::string emf = SampleEmf();
  ASSERT_GE(emf.size(), 108u);
  // Checks the header: type 1, size 108, the signature at offset 40, the version at 44, and the
  // total byte count at 48, which must equal the file length.
  EXPECT_EQ(U32(emf, 0), 1u);
  EXPECT_EQ(U32(emf, 4), 108u);
  EXPECT_EQ(U32(emf, 40), 0x464D4520u);
  EXPECT_EQ(U32(emf, 44), 0x10000u);
  EXPECT_EQ(U32(emf, 48), emf.size());
  // The frame in 0.01 mm: 4 x 3 inches.
  EXPECT_EQ(I32(emf, 24), 0);
  // 4 inches is 101.6 mm, or 10160 hundredths, and 3 inches is 7620.
  EXPECT_EQ(I32(emf, 32), 10160);
  EXPECT_EQ(I32(emf, 36), 7620);
  // 14400 device units over 254 mm is 1440 units per inch.
  EXPECT_EQ(I32(emf, 72), 14400);
  EXPECT_EQ(I32(emf, 80), 254);
  // The handle count is a 16-bit field, so only the low half of the word is kept.
  uint32_t handles = U32(emf, 56) & 0xFFFF;

  std::set<uint32_t> kinds;
  uint32_t records = 0;
  size_t at = 0;
  uint32_t last = 0;
  while (at < emf.size()) {
    uint32_t type = U32(emf, at), size = U32(emf, at + 4);
    // These three checks keep the walk in bounds: each record holds at least its type and size,
    // stays 4-byte aligned, and ends inside the file.
    ASSERT_GE(size, 8u);
    ASSERT_EQ(size % 4, 0u) << "record " << type;
    ASSERT_LE(at + size, emf.size());
    kinds.insert(type);
    switch (type) {
      case 38: EXPECT_EQ(size, 28u); EXPECT_LT(U32(emf, at + 8), handles); break;      // create pen
      case 39: EXPECT_EQ(size, 24u); EXPECT_LT(U32(emf, at + 8), handles); break;      // create brush
      case 82: EXPECT_EQ(size, 104u); EXPECT_LT(U32(emf, at + 8), handles); break;     // create font
      case 37: case 40: {                                                               // select, delete
        EXPECT_EQ(size, 12u);
        uint32_t h = U32(emf, at + 8);
        // The high bit marks a stock object, which does not need to be in the handle table.
        EXPECT_TRUE((h & 0x80000000u) || h < handles);
        break;
      }
      case 42: case 43: EXPECT_EQ(size, 24u); break;                                   // ellipse, rectangle
      case 45: EXPECT_EQ(size, 40u); break;                                            // arc
      // The bounds take 16 bytes after the type and size, so the point count sits at 24, and each
      // point takes 8 bytes.
      case 3: case 4: EXPECT_EQ(size, 28u + 8 * U32(emf, at + 24)); break;             // polygon, polyline
      case 84: {                                                                        // text
        // Reads the character count, string offset and dx offset. The UTF-16 string takes 2 bytes
        // per character and each dx entry takes 4.
        uint32_t chars = U32(emf, at + 44), offString = U32(emf, at + 48), offDx = U32(emf, at + 72);
        EXPECT_EQ(offString, 76u);
        EXPECT_LE(offString + 2 * chars, offDx);
        EXPECT_EQ(offDx + 4 * chars, size);
        break;
      }
      case 81: {                                                                        // picture
        uint32_t offBmi = U32(emf, at + 48), cbBmi = U32(emf, at + 52), offBits = U32(emf, at + 56),
                 cbBits = U32(emf, at + 60);
        // A 40 at the info offset is the info header's own size field, which proves the offset
        // points at that header.
        EXPECT_EQ(U32(emf, at + offBmi), 40u);
        EXPECT_LE(offBmi + cbBmi, offBits);
        EXPECT_LE(offBits + cbBits, size);
        break;
      }
      // The end record's last field repeats its size.
      case 14: EXPECT_EQ(size, 20u); EXPECT_EQ(U32(emf, at + 16), 20u); break;        // end
    }
    last = type;
    ++records;
    at += size;
  }
  EXPECT_EQ(at, emf.size());
  // The walk must count as many records as the header states, and the end record must come last.
  EXPECT_EQ(records, U32(emf, 52));
  EXPECT_EQ(last, 14u);
  // Every listed kind must appear, so the sample drawing exercises each of these record types.
  for (uint32_t kind : {1u, 3u, 4u, 14u, 17u, 22u, 24u, 30u, 37u, 38u, 39u, 40u, 42u, 43u, 45u, 75u, 81u, 82u, 84u})
    EXPECT_TRUE(kinds.count(kind)) << "no record " << kind;
}

TEST(EmfWriter, ThePlayerReplaysItToTheSameRecording) {
  std::string emf = SampleEmf();
  RecordingCanvas replay(1440);
  PlayMetafileNative(replay, emf);
  // The replay must give exactly the dump produced by drawing the sample straight onto a recorder.
  EXPECT_EQ(replay.Dump(), SampleRecording());
}

TEST(EmfWriter, AnIndependentReaderDrawsIt) {
  // The test is skipped, not failed, when the converter is missing.
  if (system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg-conv not installed";
  char dir[] = "/tmp/penvik-emf-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string in = std::string(dir) + "/sample.emf", out = std::string(dir) + "/sample.svg";
  kor::WriteFileBytes(in, SampleEmf());
  ASSERT_EQ(system(("emf2svg-conv -i " + in + " -o " + out + " >/dev/null 2>&1").c_str()), 0);
  std::string svg = kor::ReadFileBytes(out);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("Times New Roman"), std::string::npos);
  // The amount's text must come through as written, comma included.
  EXPECT_NE(svg.find("12.345,67 kr"), std::string::npos);
  EXPECT_NE(svg.find("<ellipse"), std::string::npos);
  EXPECT_NE(svg.find("<image"), std::string::npos);
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

TEST(MetafilePlayer, ScalesTheFrameOntoTheDestination) {
  EmfCanvas emf(Rect{0, 0, 1440, 720});
  emf.SetPen({PenStyle::Solid, kBlack, 20});
  emf.DrawLine({0, 0}, {1440, 720});
  emf.FillRect({720, 0, 1440, 360}, MakeColor(1, 2, 3));
  std::string bytes = emf.Finish();
  MetafileInfo info = ReadMetafileInfo(bytes);
  EXPECT_TRUE(info.enhanced);
  EXPECT_EQ(info.width, 1440);
  EXPECT_EQ(info.height, 720);

  RecordingCanvas rec;
  // The destination is 2880 by 1440, twice the 1440 by 720 frame. So the pen 20 becomes 40, x 1440
  // becomes 1000 + 2880 = 3880, and the fill's 720 and 360 become 2440 and 1720.
  PlayMetafile(rec, bytes, Rect{1000, 1000, 3880, 2440});  // twice the size
  EXPECT_EQ(rec.Dump(),
            "polyline 1000,1000 3880,2440 pen=solid/40/#000000\n"
            "fill 2440,1000,3880,1720 #010203\n");
  // The player leaves the canvas as it found it.
  EXPECT_EQ(rec.CurrentPen(), Pen{});

  MetafileGraphic graphic(bytes);
  EXPECT_EQ(graphic.Width(), 1440);
  rec.ClearOps();
  // Drawing the graphic plays the same two records.
  rec.DrawGraphic({0, 0}, graphic);
  EXPECT_EQ(rec.Ops().size(), 2u);
}

TEST(MetafilePlayer, SkipsAndLogsUnknownRecordsAndSurvivesBrokenOnes) {
  EmfCanvas emf(Rect{0, 0, 100, 100});
  emf.FillRect({0, 0, 50, 50}, kBlack);
  std::string bytes = emf.Finish();
  // An unknown record (type 200) straight after the header.
  std::string unknown = std::string("\xC8\x00\x00\x00\x0C\x00\x00\x00\x00\x00\x00\x00", 12);
  // The record is inserted right after the 108-byte header, so it is the first record the player
  // reads.
  std::string patched = bytes.substr(0, 108) + unknown + bytes.substr(108);
  LogCapture log;
  RecordingCanvas rec;
  PlayMetafileNative(rec, patched);
  // The unknown record draws nothing, the fill after it still plays, and a single log line names
  // the type.
  EXPECT_EQ(rec.Ops().size(), 1u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("200"), std::string::npos);

  // Cut short in every place: never a crash, never a throw.
  for (size_t cut = 88; cut < bytes.size(); cut += 4) {
    // Cuts start at 88 bytes and move in 4-byte steps, so they fall inside the header and inside
    // every later record.
    RecordingCanvas partial;
    EXPECT_NO_THROW(PlayMetafileNative(partial, bytes.substr(0, cut)));
  }
  // A record whose size runs past the end stops the replay.
  std::string bad = bytes;
  // This byte lies in the size field of the first record after the header.
  bad[112] = '\x7F';
  RecordingCanvas broken;
  EXPECT_NO_THROW(PlayMetafileNative(broken, bad));
  // Bytes that are not a metafile at all do throw.
  EXPECT_THROW(ReadMetafileInfo("no metafile"), EPictureError);
}

TEST(MetafilePlayer, DamagedFilesNeverCrashThePlayer) {
  std::string emf = SampleEmf();
  uint32_t seed = 12345;
  // A fixed linear congruential generator, so every run damages the file the same way.
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
  for (int round = 0; round < 300; ++round) {
    std::string damaged = emf;
    // Eight randomly chosen bytes are overwritten with random values.
    for (int i = 0; i < 8; ++i) damaged[next() % damaged.size()] = static_cast<char>(next());
    // Now and then a field set to an extreme.
    size_t at = (next() % (damaged.size() / 4)) * 4;
    // Rounds alternate between the largest and the smallest int32 bit pattern, written into one
    // 4-byte-aligned field.
    uint32_t extreme = (round % 2) ? 0x7FFFFFFFu : 0x80000000u;
    std::memcpy(&damaged[at], &extreme, 4);
    RecordingCanvas rec;
    try {
      // Both the scaling entry point and the native one play the same damaged copy, and only
      // EPictureError may escape.
      PlayMetafile(rec, damaged, Rect{0, 0, 1000, 1000});
      PlayMetafileNative(rec, damaged);
    } catch (const EPictureError&) {
      // A header too broken to read is refused; anything else is played as far as it goes.
    }
  }
}

namespace {

// A placeable WMF built record by record.
class WmfBuilder {
 public:
  // Sizes are counted in 16-bit words: 2 for the 32-bit size, 1 for the function, one per word
  // argument, and the tail rounded up to whole words. An odd-length tail gets a zero byte of
  // padding; for example, one word plus a 6-byte tail gives 3 + 1 + 3 = 7.
  void Record(uint16_t function, std::vector<int16_t> words, const std::string& tail = {}) {
    std::string r;
    size_t size = 3 + words.size() + (tail.size() + 1) / 2;
    Put32(r, static_cast<uint32_t>(size));
    Put16(r, function);
    for (int16_t w : words) Put16(r, static_cast<uint16_t>(w));
    r += tail;
    if (tail.size() % 2) r.push_back('\0');
    records_ += r;
  }
  // Appends the end record (function 0), then puts two headers in front. The placeable header
  // holds the bounding box and units per inch, and the 18-byte standard header holds the file size
  // counted in words.
  std::string Finish(int16_t width, int16_t height, uint16_t inch) {
    Record(0, {});
    std::string out;
    Put32(out, 0x9AC6CDD7);
    Put16(out, 0);
    Put16(out, 0); Put16(out, 0); Put16(out, static_cast<uint16_t>(width)); Put16(out, static_cast<uint16_t>(height));
    Put16(out, inch);
    Put32(out, 0);
    Put16(out, 0);  // checksum, not checked
    Put16(out, 1); Put16(out, 9); Put16(out, 0x300);
    // The 18 header bytes plus the records, halved into words; the placeable header is not
    // counted.
    Put32(out, static_cast<uint32_t>((18 + records_.size()) / 2));
    Put16(out, 4); Put32(out, 0); Put16(out, 0);
    return out + records_;
  }

 private:
  static void Put32(std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i))); }
  static void Put16(std::string& s, uint16_t v) { s.push_back(static_cast<char>(v)); s.push_back(static_cast<char>(v >> 8)); }
  std::string records_;
};

}  // namespace

TEST(MetafilePlayer, PlaysWindowsMetafiles) {
  WmfBuilder w;
  w.Record(0x020B, {0, 0});                    // window origin (y, x)
  w.Record(0x020C, {1000, 2000});              // window extent (y, x)
  w.Record(0x02FA, {0, 10, 0, 0x00FF, 0});     // pen: solid, width 10, red
  w.Record(0x02FC, {0, 0x0000, 0x00FF, 0});    // brush: solid, blue
  w.Record(0x012D, {0});
  w.Record(0x012D, {1});
  w.Record(0x041B, {500, 1000, 0, 0});         // rectangle (bottom, right, top, left)
  w.Record(0x01F0, {0});
  w.Record(0x0102, {1});                       // transparent
  w.Record(0x012E, {24});                      // baseline
  w.Record(0x0521, {2}, std::string("Hi") + std::string("\x00\x02\x64\x00", 4));  // at (100, 512)
  w.Record(0x7777, {});                        // unknown
  // A 2000 by 1000 window at 1440 units per inch.
  std::string wmf = w.Finish(2000, 1000, 1440);
  MetafileInfo info = ReadMetafileInfo(wmf);
  EXPECT_FALSE(info.enhanced);
  EXPECT_EQ(info.width, 2000);
  EXPECT_EQ(info.height, 1000);
  LogCapture log;
  RecordingCanvas rec;
  // The 2000 by 1000 window maps onto 1000 by 500. So the 1000 by 500 rectangle becomes 500 by
  // 250, the pen width 10 becomes 5, and text at (100, 512) lands at (50, 256).
  PlayMetafile(rec, wmf, Rect{0, 0, 1000, 500});  // half size
  ASSERT_EQ(rec.Ops().size(), 2u);
  EXPECT_EQ(RecordingCanvas::DumpOp(rec.Ops()[0]), "rectangle 0,0,500,250 pen=solid/5/#FF0000 brush=#0000FF");
  EXPECT_EQ(rec.Ops()[1].text, U"Hi");
  EXPECT_EQ(rec.Ops()[1].points[0], (Point{50, 256}));
  // The one log line is for the unknown function 0x7777.
  EXPECT_EQ(log.lines.size(), 1u);

  // Damaged copies play as far as they go.
  uint32_t seed = 99;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = wmf;
    for (int i = 0; i < 4; ++i) {
      seed = seed * 1103515245u + 12345u;
      // A fixed seed keeps the damage the same from run to run.
      damaged[(seed >> 8) % damaged.size()] = static_cast<char>(seed >> 3);
    }
    RecordingCanvas any;
    try {
      PlayMetafile(any, damaged, Rect{0, 0, 1000, 500});
    } catch (const EPictureError&) {
    }
  }
}

TEST(MetafilePlayer, PlaysTheThreeBlitRecordsOfWindowsMetafiles) {
  Bitmap dot;
  dot.width = 2;
  dot.height = 1;
  dot.pixels = {0xFF0000u, 0x00FF00u};
  // Each blit record below carries this packed DIB as its tail.
  const std::string dib = EncodeDib(dot);
  WmfBuilder w;
  // Raster operation (two words), then the source and target; the target
  // (height, width, y, x) is the last four words before the bitmap.
  w.Record(0x0F43, {0, 0, 0, 1, 2, 0, 0, 100, 200, 10, 20}, dib);  // StretchDIB, with colour usage
  w.Record(0x0B41, {0, 0, 1, 2, 0, 0, 50, 60, 30, 40}, dib);      // DIBStretchBlt
  w.Record(0x0940, {0, 0, 0, 0, 70, 80, 50, 60}, dib);            // DIBBitBlt
  w.Record(0x0940, {0, 0, 0, 0, 0, 70, 80, 50, 60});              // no bitmap: a raster operation only
  w.Record(0x041B, {500, 1000, 0, 0});                            // replay goes on after it
  std::string wmf = w.Finish(1440, 1440, 1440);
  RecordingCanvas rec;
  PlayMetafile(rec, wmf, Rect{0, 0, 1440, 1440});
  ASSERT_EQ(rec.Ops().size(), 4u);
  // Targets read height, width, y, x: 100, 200, 10, 20 gives left 20, top 10, right 220 and bottom
  // 110. The frame equals the destination, so nothing is scaled.
  EXPECT_EQ(rec.Ops()[0].rect, (Rect{20, 10, 220, 110}));
  EXPECT_EQ(rec.Ops()[1].rect, (Rect{40, 30, 100, 80}));
  EXPECT_EQ(rec.Ops()[2].rect, (Rect{60, 50, 140, 120}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rec.Ops()[i].kind, RecordingCanvas::Kind::Picture);
  // The blit without a bitmap adds no op, and the rectangle after it still plays.
  EXPECT_EQ(rec.Ops()[3].kind, RecordingCanvas::Kind::Rectangle);
}
