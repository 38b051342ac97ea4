// The print system as CUPS answers it when its service is stopped: the user
// is told that, not that a printer is missing.
#include "platform/sys/PrintQueues.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>

using namespace platform::sys;

TEST(CupsPrintSystem, AStoppedPrintServiceIsToldAsSuch) {
  // Nothing listens on the discard port: a print server that is down.
  cupsSetServer("127.0.0.1:9");
  ScopedPrintSystem cups(nullptr);
  PrintSystem& system = GetPrintSystem();
  EXPECT_FALSE(system.Reachable());
  EXPECT_TRUE(system.Queues().empty());
  EXPECT_EQ(QueueMissingText(system, "PDF"), "F\xE5r ikke kontakt med utskriftssystemet");
  try {
    system.Capabilities("PDF");
    ADD_FAILURE() << "a queue opened without a print server";
  } catch (const EPrintError& e) {
    EXPECT_STREQ(e.what(), "F\xE5r ikke kontakt med utskriftssystemet");
  }
  cupsSetServer(nullptr);
}

TEST(FilePrintSystem, AMissingQueueIsNamedAndAStoppedOneSaysSo) {
  FilePrintSystem files("/nonexistent", {});
  EXPECT_EQ(QueueMissingText(files, "PDF"), "Finner ikke skriveren \xABPDF\xBB");
  EXPECT_EQ(QueueMissingText(files, ""), "Det finnes ingen skriver \xE5 skrive ut p\xE5");
  files.Stopped = true;
  EXPECT_EQ(QueueMissingText(files, "PDF"), "F\xE5r ikke kontakt med utskriftssystemet");
}
