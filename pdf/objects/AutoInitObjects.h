#pragma once
// Objects whose published properties are their data model: they create,
// reset, copy and release their child objects by walking their own
// published properties. The RTF readers and the PDF objects build on them.
#include <cstdint>
#include <string>

#include "library/objects/PropertyLists.h"
#include "library/objects/Published.h"
#include "library/core/Stream.h"
#include "library/objects/Variant.h"

namespace pagrin {

// A property object that builds its children at construction: every
// published property whose class descends from TAutoInitObject gets a new
// instance (owned: one reference), and ordinal properties with a non-zero
// declared default get it. Create it with kor::Create<T>(owner) and free it
// with Release (or Free), so that it can release its children.
class TAutoInitObject : public kor::TCustomPublishedPropertyList {
  KOR_CLASS(TAutoInitObject, kor::TCustomPublishedPropertyList)
 public:
  explicit TAutoInitObject(kor::TObject* owner = nullptr) : owner_(owner) {}

  kor::TObject* Owner() const { return owner_; }
  virtual bool OwnsChildren() const { return true; }
  // Copies the values of a list of the same class, children included; a
  // property that cannot be copied is skipped.
  virtual void AssignFrom(kor::TCustomPublishedPropertyList& source);
  // Puts every property back to its declared default.
  virtual void ResetDefaults();

  void AfterConstruction() override;
  void BeforeDestruction() override;
  void WriteAll(void* writerArg) override;
  // How WriteAll writes an enumeration (Booleans in lower case).
  virtual void WriteEnumeration(void* writerArg, const std::string& name, const std::string& valueName);

 private:
  void CreateChild(const kor::TPropInfoRec& rec);
  kor::TObject* owner_;
};

// A list whose members are its own published properties, then those of an
// attached object, then extra members added by name on first use.
class TAttachedPropertyList : public kor::TCustomPublishedPropertyList {
  KOR_CLASS(TAttachedPropertyList, kor::TCustomPublishedPropertyList)
 public:
  explicit TAttachedPropertyList(kor::TObject* attached = nullptr);
  ~TAttachedPropertyList() override;

  kor::TObject* Attached() const { return attached_; }
  kor::TNumerablePropertyList& Extra() { return *extra_; }

 private:
  kor::TObject* attached_;
  kor::TNumerablePropertyList* extra_;
  kor::TCustomPublishedPropertyList* attachedList_;
};

// Holds an object through a reference; frees it with the last reference
// when it owns it.
class TObjectOwner : public kor::TRefCountedObject {
  KOR_CLASS(TObjectOwner, kor::TRefCountedObject)
 public:
  TObjectOwner(kor::TObject* object, bool owns) : object_(object), owns_(owns) {}
  ~TObjectOwner() override;
  kor::TObject* Object() const { return object_; }

 private:
  kor::TObject* object_;
  bool owns_;
};

// Published-property helpers of the readers.
bool IsBooleanProp(const kor::TPropInfoRec& rec);
// The ordinal of a value name in the first non-Boolean enumeration property
// (declaration order) that has it; −1 and no record when none does.
int64_t FindEnumValue(const kor::TPublishedInfo& info, const std::string& valueName,
                      const kor::TPropInfoRec*& rec);
// The published property of that name (case as the base library folds it);
// FindPropInfo's answer, from an index kept per class.
const kor::TPropInfoRec* FindWordProp(const kor::TPublishedInfo& info, const std::string& name);
bool IsDefaultValue(kor::TObject& object, const kor::TPropInfoRec& rec);
void ResetProp(kor::TObject& object, const kor::TPropInfoRec& rec);
void ApplyDefault(kor::TObject& object, const kor::TPropInfoRec& rec);
void SetStrValue(kor::TObject& object, const kor::TPropInfoRec& rec, const std::string& text);
void GetPropValueByName(const kor::TPublishedInfo& info, kor::TObject& object, const std::string& name,
                        kor::Variant& value);

// Writes a member of a dispatch target, or adds a visible named object to a
// script Variant; other targets are left alone.
void VarSetMember(const kor::Variant& target, const std::string& name, const kor::Variant& value);

// The whole stream as text from position 0 (a UTF-16 little-endian text
// after FF FE is converted to code page 1252); the position is restored and
// any error gives the empty text.
std::string ReadStreamText(kor::Stream& stream);
void WriteStreamText(kor::Stream& stream, const std::string& text);

}  // namespace pagrin
