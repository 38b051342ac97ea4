/*
 * Published-property helpers for the readers, and the TAutoInitObject family. These objects walk
 * their own published property table to create child objects after construction, release them
 * before destruction, reset and copy their values, and write themselves out. A per-thread index,
 * built once per class, maps upper-cased property names and enumeration value names to property
 * indexes, so the readers resolve words by hash lookup. A parent holds one reference to each
 * child: CreateChild sets that count and BeforeDestruction releases it. Small Variant and stream
 * helpers follow.
 */
#include "pdf/objects/AutoInitObjects.h"

#include <unordered_map>

#include "library/objects/Dispatch.h"
#include "library/text/KorText.h"
#include "library/script/ScriptHost.h"
#include "library/text/Win1252.h"

namespace pagrin {

using kor::TMemberKind;
using kor::TPropInfoRec;
using kor::Variant;

// These classes publish no members of their own here.
KOR_PUBLISH(TAutoInitObject) {}
KOR_PUBLISH(TAttachedPropertyList) {}
KOR_PUBLISH(TObjectOwner) {}

namespace {

// These are the kinds read and written through getOrdinal and setOrdinal. Int64 is not among them,
// so ResetProp and ApplyDefault leave Int64 properties as they are.
bool IsOrdinal(TMemberKind kind) {
  return kind == TMemberKind::Integer || kind == TMemberKind::Char || kind == TMemberKind::WChar ||
         kind == TMemberKind::Enumeration || kind == TMemberKind::Set;
}

// A child property is a class property whose class descends from TAutoInitObject. Other class
// properties are not created, reset, copied or released by the walks below.
bool IsChildProp(const TPropInfoRec& rec) {
  return rec.Kind == TMemberKind::Class && rec.MemberClass &&
         rec.MemberClass->InheritsFrom(TAutoInitObject::StaticClass());
}

}  // namespace

// ---------------------------------------------------------------------------

bool IsBooleanProp(const TPropInfoRec& rec) {
  // An enumeration counts as Boolean when its range starts below zero or its type name equals
  // "Boolean" by TextEquals. Any other kind, or a record with no enum type, does not count.
  if (rec.Kind != TMemberKind::Enumeration || !rec.EnumType) return false;
  // Asked for every enumeration of a reader at every unknown word: no copy of the name.
  return rec.EnumType->minValue < 0 || kor::TextEquals(rec.EnumType->name, "Boolean");
}

namespace {

// The words of a class in upper case: its published property names, and the
// value names of its enumerations (Booleans aside) with the first property in
// declaration order that has the value and its ordinal. Readers look up every
// control word of the document this way; scanning each enumeration's names,
// and searching the names with a comparison that folds case letter by letter,
// were a fifth of a long document's conversion.
struct TWordIndex {
  // Maps an upper-cased name to a property index. try_emplace keeps the first property when two
  // names fold to the same text.
  std::unordered_map<std::string, int32_t> props;
  // Maps an upper-cased value name to a property index and an ordinal. The ordinal is minValue
  // plus the name's position, so the third name of a range starting at 0 gives 2.
  std::unordered_map<std::string, std::pair<int32_t, int64_t>> values;
};

// Properties are walked in declaration order, and try_emplace never overwrites. A value name
// shared by two enumerations therefore resolves to the earlier property. Boolean enumerations are
// skipped, so their value names never match.
TWordIndex BuildWordIndex(const kor::TPublishedInfo& info) {
  TWordIndex index;
  for (int32_t i = 0; i < info.PropCount(); ++i) {
    const TPropInfoRec& p = info.PropByIndex(i);
    index.props.try_emplace(kor::UpperCase1252(p.Name), i);
    if (p.Kind != TMemberKind::Enumeration || !p.EnumType || IsBooleanProp(p)) continue;
    for (size_t n = 0; n < p.EnumType->names.size(); ++n)
      index.values.try_emplace(kor::UpperCase1252(p.EnumType->names[n]), i,
                               p.EnumType->minValue + static_cast<int64_t>(n));
  }
  return index;
}

// Per thread, so lookups take no lock; keyed by the class, whose table of
// properties never changes.
const TWordIndex& WordIndexOf(const kor::TPublishedInfo& info) {
  // The indexes live as long as the thread. Each is built on first use of its class and never
  // rebuilt.
  thread_local std::unordered_map<const kor::TClassInfo*, TWordIndex> indexes;
  thread_local const kor::TClassInfo* lastClass = nullptr;
  thread_local const TWordIndex* last = nullptr;
  const kor::TClassInfo* cls = info.DescribedClass();
  // Consecutive lookups on the same class skip the hash. The pointer stays valid when other
  // classes are added later, because unordered_map does not move its elements on insertion.
  if (last && cls == lastClass) return *last;
  auto found = indexes.find(cls);
  if (found == indexes.end()) found = indexes.emplace(cls, BuildWordIndex(info)).first;
  lastClass = cls;
  last = &found->second;
  return *last;
}

}  // namespace

int64_t FindEnumValue(const kor::TPublishedInfo& info, const std::string& valueName, const TPropInfoRec*& rec) {
  rec = nullptr;
  // An empty property table answers -1 without building an index.
  if (info.PropCount() == 0) return -1;
  const TWordIndex& index = WordIndexOf(info);
  const auto found = index.values.find(kor::UpperCase1252(valueName));
  if (found == index.values.end()) return -1;
  // rec points into info's own table, not into the index.
  rec = &info.PropByIndex(found->second.first);
  return found->second.second;
}

const TPropInfoRec* FindWordProp(const kor::TPublishedInfo& info, const std::string& name) {
  if (info.PropCount() == 0) return nullptr;
  const TWordIndex& index = WordIndexOf(info);
  const auto found = index.props.find(kor::UpperCase1252(name));
  // The answer is the first property, in declaration order, whose upper-cased name matches; null
  // when none does.
  return found == index.props.end() ? nullptr : &info.PropByIndex(found->second);
}

// A property with no declared default or no ordinal getter is never at its default.
bool IsDefaultValue(kor::TObject& object, const TPropInfoRec& rec) {
  return rec.HasDefault && rec.getOrdinal && rec.getOrdinal(object) == rec.DefaultValue;
}

// Ordinals go to their declared default, or to 0 when none is declared. String kinds become empty.
// Float, Variant, Int64 and other kinds are left unchanged.
void ResetProp(kor::TObject& object, const TPropInfoRec& rec) {
  if (IsOrdinal(rec.Kind)) {
    if (rec.setOrdinal) rec.setOrdinal(object, rec.HasDefault ? rec.DefaultValue : 0);
  } else if (rec.Kind == TMemberKind::String || rec.Kind == TMemberKind::LString ||
             rec.Kind == TMemberKind::WString) {
    if (rec.setText) rec.setText(object, "");
  }
}

// A default of 0 is not written, so such a property keeps whatever value the constructor gave it.
void ApplyDefault(kor::TObject& object, const TPropInfoRec& rec) {
  if (IsOrdinal(rec.Kind) && rec.HasDefault && rec.DefaultValue != 0 && rec.setOrdinal)
    rec.setOrdinal(object, rec.DefaultValue);
}

void SetStrValue(kor::TObject& object, const TPropInfoRec& rec, const std::string& text) {
  if (rec.setText) rec.setText(object, text);
}

// A name that info does not know throws EUnknownNameError, which AssignFrom catches per property.
void GetPropValueByName(const kor::TPublishedInfo& info, kor::TObject& object, const std::string& name,
                        Variant& value) {
  const TPropInfoRec* rec = info.FindPropInfo(name);
  if (!rec) throw kor::EUnknownNameError("Unknown name: " + name);
  info.GetPropValue(object, *rec, value);
}

// ---------------------------------------------------------------------------

void TAutoInitObject::AfterConstruction() {
  const kor::TPublishedInfo& info = Info();
  for (int32_t i = 0; i < info.PropCount(); ++i) {
    const TPropInfoRec& rec = info.PropByIndex(i);
    if (rec.Kind == TMemberKind::Class) {
      if (OwnsChildren()) CreateChild(rec);
    } else {
      ApplyDefault(*this, rec);
    }
  }
  TCustomPublishedPropertyList::AfterConstruction();
}

void TAutoInitObject::CreateChild(const TPropInfoRec& rec) {
  // A child is made only when both accessors exist and the class qualifies. A slot the constructor
  // has already filled is kept.
  if (!rec.getObject || !rec.setObject || !IsChildProp(rec)) return;
  if (rec.getObject(*this) != nullptr) return;  // the constructor already set one
  kor::TObject* object = rec.MemberClass->CreateInstance(this);
  auto* child = static_cast<TAutoInitObject*>(object);
  child->owner_ = this;
  // The count is held at zero while the setter runs and set to one afterwards, whatever the setter
  // did with it. If the setter throws, the child is freed directly and the exception goes on.
  child->SetRefCount(0);
  try {
    rec.setObject(*this, child);
  } catch (...) {
    child->Free();
    throw;
  }
  child->SetRefCount(1);  // the parent's one reference
}

// The base class runs first. Each child slot is then cleared through its setter before Release, so
// the parent never points at a freed child. Only objects that are a TRefCountedObject are
// released.
void TAutoInitObject::BeforeDestruction() {
  TCustomPublishedPropertyList::BeforeDestruction();
  if (!OwnsChildren()) return;
  const kor::TPublishedInfo& info = Info();
  for (int32_t i = 0; i < info.PropCount(); ++i) {
    const TPropInfoRec& rec = info.PropByIndex(i);
    if (!IsChildProp(rec) || !rec.getObject) continue;
    auto* child = dynamic_cast<kor::TRefCountedObject*>(rec.getObject(*this));
    if (!child) continue;
    if (rec.setObject) rec.setObject(*this, nullptr);
    child->Release();
  }
}

// Children are reset in place, recursively, and never recreated. Every other non-class property
// goes through ResetProp.
void TAutoInitObject::ResetDefaults() {
  const kor::TPublishedInfo& info = Info();
  for (int32_t i = 0; i < info.PropCount(); ++i) {
    const TPropInfoRec& rec = info.PropByIndex(i);
    if (rec.Kind == TMemberKind::Class) {
      if (IsChildProp(rec) && rec.getObject)
        if (auto* child = dynamic_cast<TAutoInitObject*>(rec.getObject(*this))) child->ResetDefaults();
    } else {
      ResetProp(*this, rec);
    }
  }
}

// Properties are matched by name, not by position. Children copy recursively into the existing
// child, plain values pass through a Variant, and class properties that are not children are
// skipped. Any exception is confined to its own property.
void TAutoInitObject::AssignFrom(kor::TCustomPublishedPropertyList& source) {
  const kor::TPublishedInfo& info = Info();
  const kor::TPublishedInfo& sourceInfo = source.Info();
  for (int32_t i = 0; i < info.PropCount(); ++i) {
    const TPropInfoRec& rec = info.PropByIndex(i);
    try {
      if (IsChildProp(rec)) {
        const TPropInfoRec* sourceRec = sourceInfo.FindPropInfo(rec.Name);
        if (!sourceRec || !sourceRec->getObject || !rec.getObject) continue;
        auto* from = dynamic_cast<TAutoInitObject*>(sourceRec->getObject(*source.Target()));
        auto* to = dynamic_cast<TAutoInitObject*>(rec.getObject(*this));
        if (from && to) to->AssignFrom(*from);
      } else if (rec.Kind != TMemberKind::Class) {
        // Read through the source's own record: a source of another class
        // with a property of the same name is read safely.
        Variant value;
        GetPropValueByName(sourceInfo, *source.Target(), rec.Name, value);
        info.SetPropValue(*this, rec, value);
      }
    } catch (const std::exception&) {
      // A property that cannot be copied keeps its value.
    }
  }
}

// The base version writes the value name as text; WriteAll calls this for every enumeration.
void TAutoInitObject::WriteEnumeration(void* writerArg, const std::string& name, const std::string& valueName) {
  WriteText(writerArg, name, valueName);
}

// Only stored, readable properties are written, in declaration order. A child writes its own
// properties into the same writer at its place in the order. Kinds not listed, such as Char, Set
// or short strings, are not written.
void TAutoInitObject::WriteAll(void* writerArg) {
  const kor::TPublishedInfo& info = Info();
  for (int32_t i = 0; i < info.PropCount(); ++i) {
    const TPropInfoRec& rec = info.PropByIndex(i);
    if (!rec.Stored || !rec.CanRead()) continue;
    switch (rec.Kind) {
      case TMemberKind::Integer:
        // The ordinal is narrowed to 32 bits for WriteInteger.
        WriteInteger(writerArg, rec.Name, static_cast<int32_t>(rec.getOrdinal(*this)));
        break;
      case TMemberKind::Float:
        WriteFloat(writerArg, rec.Name, rec.getFloat(*this));
        break;
      case TMemberKind::LString: case TMemberKind::WString:
        WriteString(writerArg, rec.Name, rec.getText(*this));
        break;
      case TMemberKind::Variant:
        WriteValue(writerArg, rec.Name, rec.getVariant(*this));
        break;
      case TMemberKind::Int64:
        WriteInt64(writerArg, rec.Name, rec.getOrdinal(*this));
        break;
      case TMemberKind::Enumeration: {
        std::string valueName = rec.EnumType ? rec.EnumType->NameOf(rec.getOrdinal(*this)) : "";
        // Boolean value names are written in lower case.
        if (IsBooleanProp(rec)) valueName = kor::LowerCase1252(valueName);
        WriteEnumeration(writerArg, rec.Name, valueName);
        break;
      }
      case TMemberKind::Class:
        if (auto* child = dynamic_cast<TAutoInitObject*>(rec.getObject(*this))) child->WriteAll(writerArg);
        break;
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------

TAttachedPropertyList::TAttachedPropertyList(kor::TObject* attached)
    : TCustomPublishedPropertyList(),
      attached_(attached),
      extra_(new kor::TNumerablePropertyList),
      attachedList_(new kor::TCustomPublishedPropertyList(attached, extra_)) {
  // Lookups this list cannot answer fall through to attachedList_, which covers the attached
  // object and then the extra members. This list owns extra_ and attachedList_ but not attached_.
  SetChained(attachedList_);
}

TAttachedPropertyList::~TAttachedPropertyList() {
  // attachedList_ is deleted first because it was built over extra_.
  delete attachedList_;
  delete extra_;
}

TObjectOwner::~TObjectOwner() {
  // An object held without ownership is left alive.
  if (owns_) delete object_;
}

// ---------------------------------------------------------------------------

void VarSetMember(const Variant& target, const std::string& name, const Variant& value) {
  // A script Variant gets a visible named item. A dispatch Variant, or a property list with an
  // object, gets the member set through DispSetProperty. Other targets are ignored.
  if (kor::VarIsScript(target)) {
    kor::ScriptSiteOf(target).AddNamedItem(name, value.ToDispatch(), kor::SCRIPTITEM_ISVISIBLE);
  } else if (target.Type() == kor::varDispatch && target.RawDispatch()) {
    kor::DispSetProperty(target.RawDispatch(), name, value);
  } else if (kor::VarIsPropertyList(target) && target.CustomObject()) {
    kor::DispSetProperty(target.ToDispatch(), name, value);
  }
}

// The whole stream is read from 0 and the caller's position is put back. After FF FE, each pair of
// bytes is one little-endian unit mapped to one code-page-1252 byte. A trailing odd byte is
// dropped, so FF FE plus 5 bytes gives 2 characters.
std::string ReadStreamText(kor::Stream& stream) {
  int64_t position = 0;
  try {
    position = stream.Position();
    stream.SetPosition(0);
    std::string bytes = stream.ReadRest();
    stream.SetPosition(position);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
      std::string text;
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        text += static_cast<char>(kor::UnicodeToWin1252(unit));
      }
      return text;
    }
    return bytes;
  } catch (const std::exception&) {
    // A failure to restore the position is ignored, so any error ends as the empty text.
    try {
      stream.SetPosition(position);
    } catch (const std::exception&) {
    }
    return "";
  }
}

void WriteStreamText(kor::Stream& stream, const std::string& text) {
  // Empty text writes nothing.
  if (!text.empty()) stream.Write(text);
}

}  // namespace pagrin
