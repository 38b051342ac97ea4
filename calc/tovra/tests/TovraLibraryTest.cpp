/*
 * Drives the portfolio and input exports the way a client of the library would. One input handle
 * is filled from a key=value string and added to a portfolio, and results are read back as text
 * into a caller buffer. The test then checks an error code and its text, clearing, termination and
 * an empty portfolio.
 */
#include <gtest/gtest.h>

#include <string>

#include "ostrel32.h"
#include "tovra.h"

namespace {

TEST(TovraLibrary, PortfolioThroughTheExports) {
  const QIHandle a = QIinitialize();
  QIinput(a, "STARTDTO=01.01.21;INNGSALD=1000;SPBELOP=100;INTRVAL=1");
  const PFHandle p = PFinitialize();
  ASSERT_NE(p, 0u);
  EXPECT_EQ(PFadd(p, a, "Konto"), 0);
  char buffer[256];
  EXPECT_EQ(PFgetresult(p, "TotInn", 0, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "1200");
  EXPECT_EQ(PFsetvalue(p, "X", "1"), 0);
  EXPECT_EQ(PFgetresult(p, "TotVerdi", 0, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "2200");

  EXPECT_EQ(PFgetresult(p, "Diff", 0, buffer, sizeof buffer), 10003);
  // A 12-byte buffer receives only the first 11 characters of the error text plus its terminator.
  PFgeterror(p, buffer, 12);
  EXPECT_STREQ(buffer, "Sammenligni");
  PFclear(p);
  PFgeterror(p, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");

  PFterminate(p);
  PFterminate(p);
  EXPECT_EQ(PFgetresult(p, "TotInn", 0, buffer, sizeof buffer), PF_ERROR_INVALID_HANDLE);
  EXPECT_EQ(PFgetresult(PFinitialize(), "TotInn", 0, nullptr, 0), 0);  // no items: nothing to add up
  QIterminate(a);
}

TEST(TovraLibrary, Version) {
  EXPECT_GT(PFgetversion(), 0);
  EXPECT_GE(QIgetversion(), 489);
}

}  // namespace
