/*
 * Checks that PrintManager() returns one shared manager with a file opener, and that a manager's
 * opener reads a file found in a directory set as its search path and throws EFileNotFound for a
 * name it cannot find.
 */
#include "rtf/parse/PrintManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "library/core/Stream.h"

using namespace rtf;

TEST(PrintManager, FindsIncludeFilesThroughItsOpener) {
  TPrintManager& manager = PrintManager();
  EXPECT_EQ(&manager, &PrintManager());
  ASSERT_TRUE(manager.FileOpener);

  char dir[] = "/tmp/penvik-print-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  kor::WriteFileBytes(std::string(dir) + "/Tillegg.rtf", "{\\rtf1 x}");
  TPrintManager own;
  own.FileOpener->SetSearchPath(dir);
  EXPECT_EQ(own.FileOpener->Open("Tillegg.rtf")->ReadRest(), "{\\rtf1 x}");
  try {
    own.FileOpener->FindFile("mangler-penvik.rtf");
    ADD_FAILURE() << "found a missing file";
  } catch (const kor::EFileNotFound& e) {
    EXPECT_STREQ(e.what(), "Finner ikke filen mangler-penvik.rtf");
  }
  // The file is removed before the directory, because rmdir removes only an empty directory.
  unlink((std::string(dir) + "/Tillegg.rtf").c_str());
  rmdir(dir);
}
