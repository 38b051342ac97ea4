#pragma once
// The Format of scripts in templates: %[index:][-][width][.prec]type with
// d u x e f g n m p s and %%. A missing argument or one of the wrong kind
// raises EKorError; the format text never reaches a C formatting function,
// so a format never reads past its values.
#include <string>
#include <vector>

#include "library/objects/Variant.h"

namespace kor {

std::string ScriptFormat(const std::string& format, const std::vector<Variant>& args);

// A Single, Double or Currency as VBScript's CStr writes it in the Norwegian
// locale: 7 and 15 significant digits, a Currency's up to 4 decimals, a
// decimal comma and "E+20"/"E-07"; any other value as its own text.
std::string ScriptNumberText(const Variant& value);

}  // namespace kor
