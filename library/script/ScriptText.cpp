/*
 * Implements the four methods the scripts call on the "text" object over three hooks a subclass
 * supplies: font numbering, text escaping and where the RTF goes. Each method reads its script
 * arguments through Arguments. Add and AddFormat build an RTF fragment and hand it to
 * AppendOutput, while Format only returns its text. AddFormat calls Format, so it fails the same
 * way when no argument is given.
 */
#include "library/script/ScriptText.h"

#include "library/core/KorError.h"
#include "library/script/ScriptFormat.h"

namespace kor {

namespace {

// An argument as text, a number as the scripts' CStr writes it; none (or
// Null) is the empty text.
std::string ArgumentText(const Variant& value) {
  return value.IsEmptyOrNull() ? std::string() : ScriptNumberText(value);
}

}  // namespace

KOR_PUBLISH(TScriptTextObject) {
  p.Method("FontId", &TScriptTextObject::FontId);
  p.Method("Add", &TScriptTextObject::Add);
  p.Method("Format", &TScriptTextObject::Format);
  p.Method("AddFormat", &TScriptTextObject::AddFormat);
}

std::vector<Variant> TScriptTextObject::Arguments() {
  std::vector<Variant> args;
  for (int32_t i = 0; i < ArgInfo().Count(); ++i) args.push_back(ArgInfo().Argument(i));
  return args;
}

Variant TScriptTextObject::FontId() { return Variant(FontIndex(ArgumentText(ArgInfo().Argument(0)))); }

Variant TScriptTextObject::Add() {
  const std::vector<Variant> args = Arguments();
  if (args.empty()) throw EKorError("text.Add: teksten mangler");
  const std::string original = ArgumentText(args[0]);
  std::string text = EscapeText(original);
  // Each later argument is put in front of the text built so far, so the last one comes first:
  // ("Hi", "b", 2) gives "{\f2 \b E}", with E the escaped "Hi".
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].IsText())
      text = "\\" + args[i].ToString() + " " + text;
    else
      text = "\\f" + std::to_string(args[i].ToInt32()) + " " + text;
  }
  // With no braces, the control words and font number are not closed off by a group, so in RTF
  // they go on acting on the text that follows.
  if (!original.empty()) text = "{" + text + "}";
  AppendOutput(text);
  return Variant(true);
}

Variant TScriptTextObject::Format() {
  const std::vector<Variant> args = Arguments();
  if (args.empty()) throw EKorError("text.Format: formatet mangler");
  return Variant(ScriptFormat(ArgumentText(args[0]), std::vector<Variant>(args.begin() + 1, args.end())));
}

Variant TScriptTextObject::AddFormat() {
  AppendOutput("{" + EscapeText(Format().ToString()) + "}");
  return Variant(true);
}

}  // namespace kor
