/*
 * Checks that Ostrel32VersionProblem accepts versions from 489 up with an empty string, and
 * refuses lower ones, including 0, with a message naming both versions.
 */
#include <gtest/gtest.h>

#include <string>

#include "calc/tovra/Version.h"

namespace tovra {
namespace {

TEST(Version, OldOstrel32IsRefusedWithAReason) {
  EXPECT_EQ(Ostrel32VersionProblem(489), "");
  EXPECT_EQ(Ostrel32VersionProblem(500), "");
  const std::string problem = Ostrel32VersionProblem(488);
  EXPECT_NE(problem.find("For gammel versjon av Ostrel32"), std::string::npos) << problem;
  EXPECT_NE(problem.find("488"), std::string::npos) << problem;
  EXPECT_NE(problem.find("489"), std::string::npos) << problem;
  EXPECT_NE(Ostrel32VersionProblem(0), "");  // no version record at all
}

}  // namespace
}  // namespace tovra
