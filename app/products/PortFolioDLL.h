#pragma once
// The program's side of Tovra, which is bound at load time.
#include <cstdint>
#include <string>

#include "ostrel32.h"
#include "tovra.h"

namespace app {

// Adds a calculation to a portfolio under an item name: the caption of the
// product's column in the portfolio's tables and the prefix of its errors.
void PortfolioAdd(PFHandle portfolio, QIHandle calculation, const std::string& name);
std::int16_t PortfolioGetResult(PFHandle portfolio, const std::string& key, std::int32_t n, char* buffer,
                                std::uint16_t capacity);
// As PortfolioGetResult with the parameter given as text ("99" gives 99).
std::int16_t PortfolioGetResultText(PFHandle portfolio, const std::string& key, const std::string& n,
                                    std::uint16_t capacity, char* buffer);
// The portfolio's latched error text, at most 254 characters.
std::string PortfolioGetError(PFHandle portfolio);

}  // namespace app
