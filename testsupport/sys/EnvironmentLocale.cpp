// Every test program takes the C library's locale from its environment, as
// the program does (Qt's application object calls setlocale(LC_ALL, "")),
// so a test run as a Norwegian desktop runs (LC_ALL=nb_NO.UTF-8) reads and
// writes numbers as the program would there, with or without Qt. Under ctest
// the environment is LC_ALL=C or the desktop's.
#include <clocale>

namespace {

const bool environmentLocale = std::setlocale(LC_ALL, "") != nullptr;

}  // namespace
