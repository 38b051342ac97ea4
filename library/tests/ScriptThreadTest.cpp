// The thread the script engines run on does its work under the locale of
// the thread that hands it the work.
#include "library/script/ScriptThread.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include "testsupport/sys/DesktopLocale.h"

using namespace kor;

namespace {

// What the work sees: the decimal point of its locale and a figure the C
// library writes with it.
std::string SeenByTheWork(TScriptThread& thread) {
  std::string seen;
  thread.Run([&] {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", 1.5 * 2.5);
    seen = std::string(localeconv()->decimal_point) + " " + figure;
  });
  return seen;
}

}  // namespace

// A caller (a libpagrin.so program) that gives its converting thread the C
// locale while the process has the desktop's Norwegian one: the work it
// hands the script thread runs under C, as the caller's own code does. A
// caller on the process's locale has its work done under that, and the
// script thread keeps no caller's locale between two pieces of work.
TEST(ScriptThread, WorkRunsUnderTheCallersLocale) {
  const penvik::testing::NorwegianDesktopLocale desktop;
  ASSERT_TRUE(desktop.Made()) << "no locale " << penvik::testing::kNorwegianDesktopLocale << ": run scripts/install-deps";
  TScriptThread thread;
  EXPECT_EQ(SeenByTheWork(thread), ", 3,8");
  std::string onTheCallersThread, withItsOwnLocale, afterItsOwnIsFreed;
  std::thread caller([&] {
    onTheCallersThread = SeenByTheWork(thread);
    const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ASSERT_NE(plain, static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(plain);
    withItsOwnLocale = SeenByTheWork(thread);
    uselocale(previous);
    freelocale(plain);
    afterItsOwnIsFreed = SeenByTheWork(thread);
  });
  caller.join();
  EXPECT_EQ(onTheCallersThread, ", 3,8");
  EXPECT_EQ(withItsOwnLocale, ". 3.8");
  EXPECT_EQ(afterItsOwnIsFreed, ", 3,8");
  // A caller's locale of the desktop's with the C library's numbers.
  const locale_t numbers = newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE));
  ASSERT_NE(numbers, static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(numbers);
  EXPECT_EQ(SeenByTheWork(thread), ". 3.8");
  uselocale(previous);
  freelocale(numbers);
  EXPECT_EQ(SeenByTheWork(thread), ", 3,8");
}
