// What the preview shows is what the printer prints: every word of the
// corpus at the same place on the same page, the preview's pages one below
// the other, the printer's each on its sheet, whatever the pages' sizes,
// orientations and margins; and no line of a document is lost on paper.
#include <gtest/gtest.h>

#include "testsupport/rtf/PrintPreviewFixture.h"

using namespace rtf;
using namespace rtf::test;

namespace {

class PrintPreview : public PrintPreviewFixture {
 protected:
  std::vector<platform::sys::FilePrintSystem::Queue> Queues() override { return QueuesWithLetter(); }
};

}  // namespace

// Upright and landscape sections, margins that differ side by side and from
// section to section, and paper that is not the queue's: on the A4 queue and
// on a Letter queue.
TEST_F(PrintPreview, ThePreviewAndThePrinterPlaceEveryWordAlike) {
  for (const char* queue : {"", "Letter Laser"}) {
    for (const char* name : {"breaks", "tables", "tabs", "columns", "keepnext", "flowing", "landscape", "turned",
                             "margins", "letter", "sectiontables", "pictures", "shapes"}) {
      SCOPED_TRACE(std::string(name) + " on " + (*queue ? queue : "the default queue"));
      std::string source = kor::ReadFileBytes(std::string(PENVIK_TESTSUPPORT_DATA) + "/rtf-corpus/" + name + ".rtf");
      PrintAndPreview(source, name, queue);
      ExpectPagesAlike(name);
      ExpectEveryLinePrinted(source, name);
    }
  }
}
