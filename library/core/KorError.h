#pragma once
// One base for every failure inside a Penvik deliverable. The message is
// Windows-1252 text, shown to the user as it stands (after conversion at the
// Qt edge). Classes named after the failure derive from it.
#include <stdexcept>
#include <string>

namespace kor {

class EKorError : public std::runtime_error {
 public:
  explicit EKorError(const std::string& message) : std::runtime_error(message) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_ = what();
};

// Declares a named failure class: KOR_ERROR_CLASS(EIniOpenError, EKorError);
#define KOR_ERROR_CLASS(Name, Base)                                   \
  class Name : public Base {                                          \
   public:                                                            \
    explicit Name(const std::string& message) : Base(message) {}      \
  }

// The user cancelled a long operation ("Avbrudd").
KOR_ERROR_CLASS(EAbort, EKorError);

}  // namespace kor
