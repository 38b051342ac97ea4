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

}  // namespace kor
