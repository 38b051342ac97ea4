/*
 * Looks up published properties by name and converts values between Variants and the typed getters
 * and setters of each TPropInfoRec. TClassInfo::AllProperties builds a class's table with the
 * ancestors' properties first, and TPublishedInfo keeps that table along with a name-sorted
 * pointer array for case-insensitive binary search. GetPropValue and SetPropValue choose a
 * conversion by member kind: they clamp ordinals to the record's bounds, map enumeration and set
 * names through TEnumType and TSetType, and read dispatch values through their default member.
 * PublishedInfoOfClass builds each class's info on first use and keeps it in a process-wide cache,
 * which InitPublishedInfoCache creates and DonePublishedInfoCache destroys along with every
 * reference it handed out.
 */
#include "library/objects/Published.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "library/objects/Dispatch.h"
#include "library/objects/PropertyLists.h"
#include "library/text/Win1252.h"

namespace kor {

namespace {

// Property names compare by their upper-case bytes; a name sorts after each
// of its prefixes.
int CompareNames(std::string_view a, std::string_view b) {
  // The common prefix is compared first, so "Ab" against "abc" matches on two bytes and then the
  // shorter name sorts first (−1).
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = UpperCase1252(static_cast<unsigned char>(a[i]));
    const unsigned char y = UpperCase1252(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// With bounds 0..255 a value of 300 becomes 255; reversed or equal bounds are compared unsigned,
// so Min 0 and Max −1 span all of uint64 and −5 passes through unchanged.
int64_t Clamp(int64_t value, const TPropInfoRec& rec) {
  if (rec.MinValue < rec.MaxValue) return std::clamp(value, rec.MinValue, rec.MaxValue);
  // Bounds that only make sense unsigned.
  const uint64_t u = static_cast<uint64_t>(value);
  return static_cast<int64_t>(std::clamp(u, static_cast<uint64_t>(rec.MinValue), static_cast<uint64_t>(rec.MaxValue)));
}

// A Variant as a whole number, fractions cut toward zero.
int64_t Truncated(const Variant& value) {
  switch (value.Type()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return value.RawInteger();
    case varBoolean:
      return value.RawInteger() ? -1 : 0;
    default: {
      const double d = value.ToDouble();
      if (std::isnan(d)) throw EVariantTypeCastError("Invalid floating point operation");
      // 9.2233720368547758e18 is 2^63; doubles at or beyond either end saturate here instead of
      // overflowing the cast.
      if (d >= 9.2233720368547758e18) return INT64_MAX;
      if (d <= -9.2233720368547758e18) return INT64_MIN;
      return static_cast<int64_t>(std::trunc(d));
    }
  }
}

struct Cache {
  // Shared answer for a null class: a TPublishedInfo with no properties.
  TPublishedInfo empty{nullptr};
  std::unordered_map<const TClassInfo*, std::unique_ptr<TPublishedInfo>> byClass{16};
};

std::unique_ptr<Cache>& TheCache() {
  // Held by pointer so DonePublishedInfoCache can destroy the cache and a later lookup can build a
  // new one.
  static std::unique_ptr<Cache> cache;
  return cache;
}

}  // namespace

// ---------------------------------------------------------------------------

const TClassInfo& TObject::StaticClass() {
  static const TClassInfo info("TObject", nullptr, nullptr, &detail::ConstructClass<TObject>);
  return info;
}

std::string TObject::ClassName() const { return ClassType().Name(); }

bool TObject::InheritsFrom(const TClassInfo& cls) const { return ClassType().InheritsFrom(cls); }

// The chain includes the class itself, so a class inherits from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

TPropertyTable TClassInfo::AllProperties() const {
  // Ancestors are collected first, so each class's publish_ callback appends after everything it
  // inherits.
  TPropertyTable table = parent_ ? parent_->AllProperties() : TPropertyTable();
  if (publish_) publish_(table);
  // Index is renumbered to the table position, e.g. a parent with two properties and a child that
  // adds one gives the child's property Index 2.
  for (size_t i = 0; i < table.size(); ++i) table[i].Index = static_cast<int32_t>(i);
  return table;
}

TObject* TClassInfo::CreateInstance(TObject* owner) const {
  // Both a missing factory and a factory that returns nullptr end in the exception below.
  TObject* object = factory_ ? factory_(owner) : nullptr;
  if (!object) throw EKorError("Cannot create an instance of " + name_);
  return object;
}

bool TEnumType::FindName(std::string_view valueName, int64_t& ordinal) const {
  // Linear and case-insensitive; the ordinal is minValue plus the position, so "true" in the
  // Boolean type gives 1.
  for (size_t i = 0; i < names.size(); ++i)
    if (CompareNames(names[i], valueName) == 0) {
      ordinal = minValue + static_cast<int64_t>(i);
      return true;
    }
  return false;
}

std::string TEnumType::NameOf(int64_t ordinal) const {
  const int64_t i = ordinal - minValue;
  // Ordinals outside the name list come back as decimal text, e.g. 5 in the Boolean type gives
  // "5".
  if (i < 0 || i >= static_cast<int64_t>(names.size())) return std::to_string(ordinal);
  return names[static_cast<size_t>(i)];
}

const TEnumType& BooleanEnumType() {
  static const TEnumType type{"Boolean", {"False", "True"}, 0};
  return type;
}

TPropBuilder& TPropBuilder::Bounds(int64_t minValue, int64_t maxValue) {
  Record().MinValue = minValue;
  Record().MaxValue = maxValue;
  return *this;
}

TPropBuilder& TPropBuilder::Default(int64_t value) {
  Record().HasDefault = true;
  Record().DefaultValue = value;
  return *this;
}

TPropBuilder& TPropBuilder::NotStored() {
  Record().Stored = false;
  return *this;
}

std::string SetToText(const TSetType& type, uint32_t bits) {
  std::string text = "[";
  // Bit n is named by the element type's NameOf(n); with the Boolean element, bits 3 give
  // "[False,True]", and with no element type, bits 5 give "[0,2]".
  for (int bit = 0; bit < 32; ++bit) {
    if (!(bits & (1u << bit))) continue;
    if (text.size() > 1) text += ',';
    text += type.element ? type.element->NameOf(bit) : std::to_string(bit);
  }
  return text + "]";
}

uint32_t TextToSet(const TSetType& type, std::string_view text) {
  std::string_view s = text;
  auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  s = trim(s);
  // Brackets are optional but must be paired; "[" with no closing "]" throws, and "[]" or blank
  // text gives 0.
  if (!s.empty() && s.front() == '[') {
    if (s.back() != ']') throw EPropertyConvertError("Invalid set text: " + std::string(text));
    s = s.substr(1, s.size() - 2);
  }
  uint32_t bits = 0;
  while (!trim(s).empty()) {
    const size_t comma = s.find(',');
    const std::string_view part = trim(s.substr(0, comma));
    int64_t ordinal;
    // Each part must be a name of the element type whose ordinal lies in 0..31, so "[ True , False
    // ]" over Boolean gives 3.
    if (!type.element || !type.element->FindName(part, ordinal) || ordinal < 0 || ordinal > 31)
      throw EPropertyConvertError("Invalid property element: " + std::string(part));
    bits |= 1u << ordinal;
    if (comma == std::string_view::npos) break;
    s = s.substr(comma + 1);
  }
  return bits;
}

// ---------------------------------------------------------------------------

TPublishedInfo::TPublishedInfo(const TClassInfo* cls) : class_(cls) {
  // A null class gives an empty table and empty sorted array.
  if (cls) props_ = cls->AllProperties();
  sorted_.reserve(props_.size());
  for (const TPropInfoRec& rec : props_) sorted_.push_back(&rec);
  // Entries point into props_, which is filled before this and not changed afterwards; the stable
  // sort keeps names that are equal apart from case in table order.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const TPropInfoRec* a, const TPropInfoRec* b) { return CompareNames(a->Name, b->Name) < 0; });
}

const TPropInfoRec* TPublishedInfo::FindPropInfo(std::string_view name) const {
  int lo = 0, hi = PropCount() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareNames(sorted_[static_cast<size_t>(mid)]->Name, name);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // On equal names the search returns whichever entry it reaches first, not necessarily the
      // first in table order.
      if (c == 0) return sorted_[static_cast<size_t>(mid)];
      hi = mid - 1;
    }
  }
  return nullptr;
}

int32_t TPublishedInfo::IndexOf(std::string_view name) const {
  const TPropInfoRec* rec = FindPropInfo(name);
  return rec ? rec->Index : -1;
}

void TPublishedInfo::GetPropValue(TObject& instance, const TPropInfoRec& rec, Variant& value) const {
  // Cleared first so that a throw below leaves the value empty.
  value.Clear();
  switch (rec.Kind) {
    case TMemberKind::Integer: case TMemberKind::Char: case TMemberKind::WChar: case TMemberKind::Set:
      if (!rec.getOrdinal) break;
      // These kinds are cut to 32 bits; only Int64 keeps the full getter result.
      value = Variant(static_cast<int32_t>(rec.getOrdinal(instance)));
      return;
    case TMemberKind::Enumeration:
      if (!rec.getOrdinal) break;
      if (rec.IsBoolean()) value = Variant(rec.getOrdinal(instance) != 0);
      else value = Variant(static_cast<int32_t>(rec.getOrdinal(instance)));
      return;
    case TMemberKind::Int64:
      if (!rec.getOrdinal) break;
      value = Variant(rec.getOrdinal(instance));
      return;
    case TMemberKind::Float:
      if (!rec.getFloat) break;
      value = Variant(rec.getFloat(instance));
      return;
    case TMemberKind::String: case TMemberKind::LString:
      if (!rec.getText) break;
      value = Variant(rec.getText(instance));
      return;
    case TMemberKind::WString:
      if (!rec.getText) break;
      value = Variant::FromWideString(rec.getText(instance));
      return;
    case TMemberKind::Variant:
      if (!rec.getVariant) break;
      value = rec.getVariant(instance);
      return;
    case TMemberKind::Class: {
      if (!rec.getObject) break;
      TObject* object = rec.getObject(instance);
      auto* counted = dynamic_cast<TRefCountedObject*>(object);
      if (object && !counted) throw EVariantTypeCastError("Invalid class typecast");
      RefObjectToVariant(counted, value);
      return;
    }
    case TMemberKind::Method:
      // A method member reads as its type name and is not called.
      value = Variant(rec.MethodTypeName);
      return;
    case TMemberKind::Interface: {
      if (!rec.getInterface) break;
      IDispatch* d = rec.getInterface(instance);
      // A null interface leaves the value empty.
      if (d) value = Variant(d);
      return;
    }
    default:
      break;
  }
  // Reached when the kind's getter is missing or the kind is not handled here.
  if (!rec.CanRead()) throw EPropertyConvertError("Property " + rec.Name + " is write-only");
  throw EPropertyConvertError("Invalid property type: " + rec.TypeName);
}

void TPublishedInfo::SetPropValue(TObject& instance, const TPropInfoRec& rec, const Variant& input) const {
  Variant value = input;
  // A dispatch value is replaced by its default member (DISPID 0) unless the property itself holds
  // an interface.
  if (rec.Kind != TMemberKind::Interface && value.Type() == varDispatch) {
    Variant inner;
    DispGetByID(value.RawDispatch(), 0, inner);
    value = inner;
  }
  auto needSetter = [&](bool has) {
    if (!has) throw EPropertyConvertError("Property " + rec.Name + " is read-only");
  };
  switch (rec.Kind) {
    case TMemberKind::Integer: case TMemberKind::Char: case TMemberKind::WChar: case TMemberKind::Int64:
      needSetter(static_cast<bool>(rec.setOrdinal));
      // Truncation comes before clamping: 3.7 with bounds 0..2 becomes 3 and then 2.
      rec.setOrdinal(instance, Clamp(Truncated(value), rec));
      return;
    case TMemberKind::Enumeration: {
      needSetter(static_cast<bool>(rec.setOrdinal));
      int64_t ordinal;
      // Text is looked up by name and is not clamped; booleans give 0 or 1; numbers are truncated
      // and clamped.
      if (value.IsText()) {
        if (!rec.EnumType || !rec.EnumType->FindName(value.RawText(), ordinal))
          throw EPropertyConvertError("Invalid property element: " + value.RawText());
      } else if (value.Type() == varBoolean) {
        ordinal = value.RawInteger() ? 1 : 0;
      } else {
        ordinal = Clamp(Truncated(value), rec);
      }
      rec.setOrdinal(instance, ordinal);
      return;
    }
    case TMemberKind::Float:
      needSetter(static_cast<bool>(rec.setFloat));
      rec.setFloat(instance, value.ToDouble());
      return;
    case TMemberKind::String: case TMemberKind::LString: case TMemberKind::WString:
      needSetter(static_cast<bool>(rec.setText));
      rec.setText(instance, value.ToString());
      return;
    case TMemberKind::Variant:
      needSetter(static_cast<bool>(rec.setVariant));
      rec.setVariant(instance, value);
      return;
    case TMemberKind::Set:
      needSetter(static_cast<bool>(rec.setOrdinal));
      // Integer types are stored as the raw bitmask; any other value is parsed as set text, and a
      // record without a SetType stores 0.
      if (value.Type() == varInteger || value.Type() == varInt64 || value.Type() == varSmallint ||
          value.Type() == varByte || value.Type() == varWord || value.Type() == varLongWord)
        rec.setOrdinal(instance, static_cast<uint32_t>(value.RawInteger()));
      else
        rec.setOrdinal(instance, rec.SetType ? TextToSet(*rec.SetType, value.ToString()) : 0);
      return;
    case TMemberKind::Interface:
      // Only a dispatch value replaces the interface; anything else is put into the current
      // interface's default member, and nothing happens when there is no getter or the current
      // interface is null.
      if (value.Type() == varDispatch) {
        needSetter(static_cast<bool>(rec.setInterface));
        rec.setInterface(instance, value.RawDispatch());
      } else if (rec.getInterface) {
        if (IDispatch* current = rec.getInterface(instance)) DispPutByID(current, 0, value);
      }
      return;
    default:
      throw EPropertyConvertError("Invalid property type: " + rec.TypeName);
  }
}

// ---------------------------------------------------------------------------

void InitPublishedInfoCache() {
  // Created on first use, so PublishedInfoOfClass works without an explicit init call.
  if (!TheCache()) TheCache() = std::make_unique<Cache>();
}

void DonePublishedInfoCache() { TheCache().reset(); }

const TPublishedInfo& PublishedInfoOfClass(const TClassInfo* cls) {
  InitPublishedInfoCache();
  Cache& cache = *TheCache();
  // A null class shares the empty info instead of adding a cache entry.
  if (!cls) return cache.empty;
  auto found = cache.byClass.find(cls);
  if (found != cache.byClass.end()) return *found->second;
  // Built once per class on the heap; later lookups return the same object until
  // DonePublishedInfoCache.
  auto info = std::make_unique<TPublishedInfo>(cls);
  const TPublishedInfo& result = *info;
  cache.byClass.emplace(cls, std::move(info));
  return result;
}

const TPublishedInfo& PublishedInfoOf(const TObject* object) {
  return PublishedInfoOfClass(object ? &object->ClassType() : nullptr);
}

}  // namespace kor
