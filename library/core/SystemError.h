#pragma once
// Why the system refused a file or device operation, as the user reads it.
#include <string>

namespace kor {

// The meaning of an errno value in Norwegian (Windows-1252): "disken er full",
// "filsystemet er skrivebeskyttet"; a code without a text of its own is named
// by its number.
std::string SystemErrorText(int code);

}  // namespace kor
