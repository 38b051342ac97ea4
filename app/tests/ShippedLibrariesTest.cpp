// The shared libraries we ship, loaded as an outside caller loads them:
// by name from the program's folder, every symbol bound at once (RTLD_NOW),
// and each one's entries called. A library that needs a symbol nobody gives
// it fails here on the build it was made in, optimised or sanitized, and so
// does one that exports a name its public header does not declare.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ostrel32.h"
#include "pagrin.h"
#include "pdf/lib/CalculatorWindow.h"
#include "testsupport/gfx/CommandOutput.h"
#include "tovra.h"

namespace {

// Loads `file` from the program's folder; the handle stays open for the
// whole run, as a program keeps its libraries.
void* Load(const char* file) {
  const std::string path = std::string(PENVIK_BIN_DIR) + "/" + file;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_TRUE(handle) << dlerror();
  return handle;
}

template <typename F>
F Entry(void* library, const char* name) {
  if (!library) return nullptr;
  auto* entry = reinterpret_cast<F>(dlsym(library, name));
  EXPECT_TRUE(entry) << name << ": " << dlerror();
  return entry;
}

// The functions a public C header declares at file scope (type definitions
// and function-pointer fields left aside).
std::set<std::string> DeclaredFunctions(const std::string& header) {
  std::ifstream in(std::string(PENVIK_SOURCE_DIR) + header);
  EXPECT_TRUE(in) << header;
  std::stringstream text;
  text << in.rdbuf();
  std::istringstream code(std::regex_replace(text.str(), std::regex(R"(/\*[\s\S]*?\*/|//[^\n]*)"), ""));
  static const std::regex declaration(R"(^(?!typedef\b|#)[A-Za-z_][\w \t*]*?\b([A-Za-z_]\w*)\s*\()");
  std::set<std::string> names;
  std::smatch match;
  for (std::string line; std::getline(code, line);)
    if (std::regex_search(line, match, declaration)) names.insert(match[1]);
  return names;
}

// The symbols a library's dynamic table defines: what a caller can bind to.
std::set<std::string> ExportedNames(const std::string& file) {
  std::istringstream lines(platform::testing::Capture("nm -D --defined-only --format=posix " + std::string(PENVIK_BIN_DIR) +
                                                      "/" + file + " 2>&1"));
  std::set<std::string> names;
  for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find(' ')));
  return names;
}

}  // namespace

TEST(ShippedLibraries, EachExportsTheFunctionsOfItsHeaderAndNothingElse) {
  const struct {
    const char* file;
    std::set<std::string> entries;
  } libraries[] = {
      {"libostrel32.so", DeclaredFunctions("calc/ostrel32/include/ostrel32.h")},
      {"libtovra.so", DeclaredFunctions("calc/tovra/include/tovra.h")},
      {"libpagrin.so", DeclaredFunctions("pdf/include/pagrin.h")},
      // The companion's one entry is looked up by the name its header gives.
      {pagrin::kCalculatorCompanion, {pagrin::kCalculatorWindowEntry}},
  };
  for (const auto& library : libraries) {
    SCOPED_TRACE(library.file);
    EXPECT_EQ(ExportedNames(library.file), library.entries);
  }
}

TEST(ShippedLibraries, TheFolderHoldsTheFourLibrariesThisTestLoads) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(PENVIK_BIN_DIR))
    if (entry.path().extension() == ".so") found.insert(entry.path().filename().string());
  EXPECT_EQ(found, (std::set<std::string>{"libostrel32.so", "libpagrin.so", "libpagrin_calc.so", "libtovra.so"}));
}

// The entries of libostrel32.so, looked up by name.
struct Ostrel32Entries {
  void* library = Load("libostrel32.so");
  decltype(&QIgetversion) version = Entry<decltype(&QIgetversion)>(library, "QIgetversion");
  decltype(&QIinitialize) initialize = Entry<decltype(&QIinitialize)>(library, "QIinitialize");
  decltype(&QIinput) input = Entry<decltype(&QIinput)>(library, "QIinput");
  decltype(&QIgetresult) result = Entry<decltype(&QIgetresult)>(library, "QIgetresult");
  decltype(&QIgeterror) error = Entry<decltype(&QIgeterror)>(library, "QIgeterror");
  decltype(&QIterminate) terminate = Entry<decltype(&QIterminate)>(library, "QIterminate");
  bool Found() const { return version && initialize && input && result && error && terminate; }
};

TEST(ShippedLibraries, Ostrel32CalculatesACourse) {
  const Ostrel32Entries entries;
  ASSERT_TRUE(entries.Found());
  const auto& [library, version, initialize, input, result, error, terminate] = entries;
  EXPECT_EQ(version(), 500);
  const QIHandle handle = initialize();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(input(handle, "STARTDTO=01.01.2027;STOPDTO=31.12.2027;INNGSALD=10000;RENTE=5"), 0);
  char text[64] = {};
  EXPECT_EQ(result(handle, "SluttSaldo", 0, text, sizeof text), 0);
  EXPECT_STREQ(text, "10512");  // 5 % credited monthly: 10.000 x (1 + 0,05 / 12)^12
  terminate(handle);
  EXPECT_EQ(result(handle, "VERSJON", 0, text, sizeof text), QI_ERROR_INVALID_HANDLE);
  error(QI_ERROR_INVALID_HANDLE, text, sizeof text);
  EXPECT_STRNE(text, "");
}

// A result asked for from a calculation that ends in an error (1009, an
// amount too large) gives the code and leaves the caller's buffer as it
// was, as ostrel32.h promises: no figure, no part of a course.
TEST(ShippedLibraries, Ostrel32LeavesTheBufferAsItWasWhenTheResultIsAnError) {
  const Ostrel32Entries entries;
  ASSERT_TRUE(entries.Found());
  const auto& [library, version, initialize, input, result, error, terminate] = entries;
  const std::string tooLarge = "STARTDTO=01.01.2027;STOPDTO=31.12.2030;RENTE=5;INNGSALD=1" + std::string(400, '0');
  for (const char* name : {"SluttSaldo", "EFFRNT", "Sluttdato", "FORLOP", "FORLOP5"}) {
    SCOPED_TRACE(name);
    const QIHandle handle = initialize();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(input(handle, tooLarge.c_str()), 0);
    char text[4096];
    std::snprintf(text, sizeof text, "som f\xF8r");
    EXPECT_EQ(result(handle, name, 0, text, sizeof text), 1009);
    EXPECT_STREQ(text, "som f\xF8r");
    terminate(handle);
  }
}

TEST(ShippedLibraries, TovraMakesAPortfolioOverOstrel32) {
  void* library = Load("libtovra.so");
  ASSERT_TRUE(library);
  auto version = Entry<decltype(&PFgetversion)>(library, "PFgetversion");
  auto initialize = Entry<decltype(&PFinitialize)>(library, "PFinitialize");
  auto getError = Entry<decltype(&PFgeterror)>(library, "PFgeterror");
  auto terminate = Entry<decltype(&PFterminate)>(library, "PFterminate");
  ASSERT_TRUE(version && initialize && getError && terminate);
  EXPECT_GT(version(), 0);
  const PFHandle handle = initialize();
  char why[256] = {};
  getError(0, why, sizeof why);
  ASSERT_NE(handle, 0u) << why;
  terminate(handle);
}

// A result a one-product portfolio cannot give ("TotDiff" and "Diff" want
// two, 10003) or that has no name Tovra knows (10001) leaves the caller's
// buffer as it was, as Ostrel32's errors do; "TotDiff" wrote "0" there.
TEST(ShippedLibraries, TovraLeavesTheBufferAsItWasWhenTheResultIsAnError) {
  const Ostrel32Entries ostrel32;
  ASSERT_TRUE(ostrel32.Found());
  void* library = Load("libtovra.so");
  auto initialize = Entry<decltype(&PFinitialize)>(library, "PFinitialize");
  auto add = Entry<decltype(&PFadd)>(library, "PFadd");
  auto result = Entry<decltype(&PFgetresult)>(library, "PFgetresult");
  auto clear = Entry<decltype(&PFclear)>(library, "PFclear");
  auto terminate = Entry<decltype(&PFterminate)>(library, "PFterminate");
  ASSERT_TRUE(initialize && add && result && clear && terminate);
  const QIHandle konto = ostrel32.initialize();
  ASSERT_EQ(ostrel32.input(konto, "STARTDTO=01.01.2027;STOPDTO=31.12.2027;INNGSALD=10000;RENTE=5"), 0);
  const PFHandle portfolio = initialize();
  ASSERT_NE(portfolio, 0u);
  const struct Row {
    const char* name;
    int code;
  } rows[] = {{"TotDiff", 10003}, {"Diff", 10003}, {"Ukjent", 10001}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clear(portfolio);
    ASSERT_EQ(add(portfolio, konto, "Konto"), 0);
    char text[256];
    ASSERT_EQ(result(portfolio, "TotVerdi", 0, text, sizeof text), 0);
    EXPECT_STREQ(text, "10512");
    std::snprintf(text, sizeof text, "som f\xF8r");
    EXPECT_EQ(result(portfolio, row.name, 0, text, sizeof text), row.code);
    EXPECT_STREQ(text, "som f\xF8r");
    // Latched: the next call gives the code and leaves the buffer too.
    EXPECT_EQ(result(portfolio, "TotVerdi", 0, text, sizeof text), row.code);
    EXPECT_STREQ(text, "som f\xF8r");
  }
  terminate(portfolio);
  ostrel32.terminate(konto);
}

TEST(ShippedLibraries, PagrinWritesAPdf) {
  void* library = Load("libpagrin.so");
  ASSERT_TRUE(library);
  auto toPdf = Entry<RTFfileToPDFfileFunc>(library, "RTFfileToPDFfile");
  ASSERT_TRUE(Entry<RTFstreamToPDFfileFunc>(library, "RTFstreamToPDFfile") && toPdf);
  const auto dir = std::filesystem::temp_directory_path() / ("penvik-shipped-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "in.rtf") << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hei\\par}";
  EXPECT_EQ(toPdf((dir / "in.rtf").c_str(), (dir / "out.pdf").c_str(), nullptr), PAGRIN_OK);
  std::ifstream pdf(dir / "out.pdf", std::ios::binary);
  std::string head(5, '\0');
  pdf.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  std::filesystem::remove_all(dir);
}

TEST(ShippedLibraries, PagrinsCalculatorWindowLoadsAndGivesNoWindowWithoutAQtApplication) {
  void* library = Load(pagrin::kCalculatorCompanion);
  ASSERT_TRUE(library);
  auto window = Entry<pagrin::TCalculatorWindowEntry>(library, pagrin::kCalculatorWindowEntry);
  ASSERT_TRUE(window);
  EXPECT_EQ(window(pagrin::kCalculatorWindowVersion), nullptr);
  EXPECT_EQ(window(pagrin::kCalculatorWindowVersion + 1), nullptr);
}
