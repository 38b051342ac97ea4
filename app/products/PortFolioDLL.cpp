#include "app/products/PortFolioDLL.h"

#include "library/text/KorText.h"

namespace app {

void PortfolioAdd(PFHandle portfolio, QIHandle calculation, const std::string& name) {
  PFadd(portfolio, calculation, name.c_str());
}

std::int16_t PortfolioGetResult(PFHandle portfolio, const std::string& key, std::int32_t n, char* buffer,
                                std::uint16_t capacity) {
  return PFgetresult(portfolio, key.c_str(), n, buffer, capacity);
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
