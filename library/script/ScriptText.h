#pragma once
// The object the scripts of templates see as "text": its calls build RTF for
// the field's result. Both template engines (the report merge and Pagrin)
// publish it; each says how its document numbers fonts, how it escapes text
// and where the RTF goes.
#include <cstdint>
#include <string>
#include <vector>

#include "library/objects/PropertyLists.h"
#include "library/objects/Variant.h"

namespace kor {

class TScriptTextObject : public TDispatchObjectNew {
  KOR_CLASS(TScriptTextObject, TDispatchObjectNew)
 public:
  // The number of a font of the document by its name, added when missing.
  Variant FontId();
  // Text, then control words ("b" gives "\b ") and font numbers, each put in
  // front of what came before; grouped unless the text is empty; appended.
  Variant Add();
  // A format text and its values through ScriptFormat.
  Variant Format();
  // Format's text, escaped and grouped, appended.
  Variant AddFormat();

 protected:
  virtual int32_t FontIndex(const std::string& name) = 0;
  virtual std::string EscapeText(const std::string& text) const = 0;
  virtual void AppendOutput(const std::string& rtf) = 0;

 private:
  std::vector<Variant> Arguments();
};

}  // namespace kor
