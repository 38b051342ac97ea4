#include "app/products/PortFolioDLL.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "library/text/KorText.h"

namespace app {

namespace {

long long Ore(const std::string& figure) { return std::llround(kor::TextToFloat(figure) * 100); }
std::string Kroner(long long ore) { return kor::FormatDecimal(2, static_cast<double>(ore) / 100); }

// Tovra adds up the products' monthly gains each rounded to the øre, so its
// running gain strays some øre from what the value holds beyond the start,
// the deposits and the withdrawals. A bank checks each row of the course by
// that sum and the letter states it: the gain so far is taken as that
// difference, and the gain of each month and year as what it grew by.
std::string CourseThatAddsUp(const std::string& course) {
  std::string out;
  long long start = 0, lastRow = 0, lastYear = 0;
  std::size_t begin = 0;
  while (begin < course.size()) {
    std::size_t end = course.find('\r', begin);
    if (end == std::string::npos) end = course.size();
    std::string line = course.substr(begin, end - begin);
    // "S|M|Y;date;in;out;gain;in so far;out so far;gain so far;value"
    std::vector<std::string> fields;
    for (int i = 1; i <= 9; ++i) fields.push_back(kor::GetFieldByChar(line, i, ';'));
    const std::string kind = fields[0];
    const bool row = kind == "S" || kind == "M" || kind == "Y";
    if (row && !fields[8].empty() && kor::GetFieldByChar(line, 10, ';').empty()) {
      const long long value = Ore(fields[8]);
      if (kind == "S") {
        start = value;
        lastRow = lastYear = 0;
      } else {
        const long long gain = value - start - Ore(fields[5]) + Ore(fields[6]);
        fields[4] = Kroner(gain - (kind == "Y" ? lastYear : lastRow));
        fields[7] = Kroner(gain);
        lastRow = gain;
        if (kind == "Y") lastYear = gain;
        line = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i) line += ";" + fields[i];
      }
    }
    out += line;
    if (end < course.size()) out += '\r';
    begin = end + 1;
  }
  return out;
}

}  // namespace

void PortfolioAdd(PFHandle portfolio, QIHandle calculation, const std::string& name) {
  PFadd(portfolio, calculation, name.c_str());
}

std::int16_t PortfolioGetResult(PFHandle portfolio, const std::string& key, std::int32_t n, char* buffer,
                                std::uint16_t capacity) {
  const std::int16_t code = PFgetresult(portfolio, key.c_str(), n, buffer, capacity);
  if (code == 0 && buffer && capacity > 0 && kor::TextEquals(key, "Forlop1")) {
    const std::string course = CourseThatAddsUp(buffer);
    const std::size_t length = std::min<std::size_t>(course.size(), capacity - 1u);
    std::memcpy(buffer, course.data(), length);
    buffer[length] = '\0';
  }
  return code;
}

std::int16_t PortfolioGetResultText(PFHandle portfolio, const std::string& key, const std::string& n,
                                    std::uint16_t capacity, char* buffer) {
  return PortfolioGetResult(portfolio, key, kor::TextToInt(n), buffer, capacity);
}

std::string PortfolioGetError(PFHandle portfolio) {
  char text[255] = {};
  PFgeterror(portfolio, text, 254);
  return text;
}

}  // namespace app
