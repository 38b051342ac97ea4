#pragma once
// The oldest Ostrel32 Tovra works with.
#include <string>

namespace tovra {

// Ostrel32 numbers below this lack what Tovra reads from it.
constexpr int kMinOstrel32Version = 489;

// Why Tovra cannot work with an Ostrel32 of `version`; empty when it can.
std::string Ostrel32VersionProblem(int version);

}  // namespace tovra
