#pragma once
// Published-property reflection. C++ has no run-time property data, so each
// class that publishes properties registers them in its source file:
//
//   class TReader : public TCustomPublishedPropertyList {
//     KOR_CLASS(TReader, TCustomPublishedPropertyList)
//    public:
//     int32_t margin = 0;
//     bool bold = false;
//     int32_t GetWidth() const;  void SetWidth(int32_t);
//   };
//
//   KOR_PUBLISH(TReader) {
//     p.Property("Margin", &TReader::margin).Bounds(0, 31680).Default(720);
//     p.Property("Bold", &TReader::bold);
//     p.Property("Width", &TReader::GetWidth, &TReader::SetWidth);
//   }
//
// The kind, bounds and type name follow from the C++ type of the field or
// getter; enumerations and sets name their values with TEnumType. The table
// lists the parent's properties first, then the class's own in the order
// written, which is the declaration order the property lists rely on.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "library/objects/Variant.h"

namespace kor {

class TClassInfo;
class TObject;
class IDispatch;

// The kind codes of a published member.
enum class TMemberKind : int32_t {
  Unknown = 0, Integer = 1, Char = 2, Enumeration = 3, Float = 4, String = 5, Set = 6,
  Class = 7, Method = 8, WChar = 9, LString = 10, WString = 11, Variant = 12, Array = 13,
  Record = 14, Interface = 15, Int64 = 16, DynArray = 17
};

// The root of every class that has run-time class data.
class TObject {
 public:
  virtual ~TObject() = default;
  virtual const TClassInfo& ClassType() const { return StaticClass(); }
  static const TClassInfo& StaticClass();
  std::string ClassName() const;
  bool InheritsFrom(const TClassInfo& cls) const;
  // Runs once after the constructor of the most derived class (Create<T>
  // and the class factories call it); objects use it to build what needs
  // their complete virtual table.
  virtual void AfterConstruction() {}
};

// Constructs an object and runs its AfterConstruction.
template <class T, class... Args>
T* Create(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  try {
    object->AfterConstruction();
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}

// The values of an enumeration type, ordinals from `minValue` upward.
struct TEnumType {
  std::string name;
  std::vector<std::string> names;
  int64_t minValue = 0;
  int64_t MaxValue() const { return minValue + static_cast<int64_t>(names.size()) - 1; }
  // The ordinal of a value name (case-insensitive); false when none.
  bool FindName(std::string_view valueName, int64_t& ordinal) const;
  std::string NameOf(int64_t ordinal) const;
};

// The Boolean enumeration: False, True.
const TEnumType& BooleanEnumType();

// A set over an enumeration, stored as bits (element ordinal = bit number).
struct TSetType {
  std::string name;
  const TEnumType* element = nullptr;
};

// One published property: its name, kind, declaration index, type data and access.
struct TPropInfoRec {
  std::string Name;
  TMemberKind Kind = TMemberKind::Unknown;
  int32_t Index = 0;
  std::string TypeName;
  int64_t MinValue = 0;
  int64_t MaxValue = 0;
  const TEnumType* EnumType = nullptr;   // Enumeration; Set: the element type
  const TSetType* SetType = nullptr;     // Set
  const TClassInfo* MemberClass = nullptr;  // Class: the declared class
  std::string MethodTypeName;            // Method: the name of the event type
  bool HasDefault = false;
  int64_t DefaultValue = 0;
  bool Stored = true;
  // A published "method": a read-only member whose getter reads the arguments
  // of the call in progress. Script bridges call it instead of reading it.
  bool IsCallable = false;

  bool CanRead() const { return static_cast<bool>(getOrdinal) || static_cast<bool>(getFloat) ||
                                static_cast<bool>(getText) || static_cast<bool>(getVariant) ||
                                static_cast<bool>(getObject) || static_cast<bool>(getInterface) ||
                                Kind == TMemberKind::Method; }
  bool CanWrite() const { return static_cast<bool>(setOrdinal) || static_cast<bool>(setFloat) ||
                                 static_cast<bool>(setText) || static_cast<bool>(setVariant) ||
                                 static_cast<bool>(setObject) || static_cast<bool>(setInterface); }
  bool IsBoolean() const { return EnumType == &BooleanEnumType() && Kind == TMemberKind::Enumeration; }

  // Access by representation; only those of the property's kind are set.
  // Integer, Char, WChar, Enumeration, Set, Int64:
  std::function<int64_t(TObject&)> getOrdinal;
  std::function<void(TObject&, int64_t)> setOrdinal;
  std::function<double(TObject&)> getFloat;
  std::function<void(TObject&, double)> setFloat;
  std::function<std::string(TObject&)> getText;  // String, LString, WString
  std::function<void(TObject&, const std::string&)> setText;
  std::function<Variant(TObject&)> getVariant;
  std::function<void(TObject&, const Variant&)> setVariant;
  // Class: the setter stores the pointer and leaves reference counting to
  // the property lists (which keep exactly one reference per property).
  std::function<TObject*(TObject&)> getObject;
  std::function<void(TObject&, TObject*)> setObject;
  // Interface: the setter takes over the reference handling of its class.
  std::function<IDispatch*(TObject&)> getInterface;
  std::function<void(TObject&, IDispatch*)> setInterface;
};

using TPropertyTable = std::vector<TPropInfoRec>;

// Run-time data of one class: name, parent, published properties and the
// virtual constructor (an owner may be given; classes that take none ignore it).
class TClassInfo {
 public:
  using PublishFn = void (*)(TPropertyTable&);
  using FactoryFn = TObject* (*)(TObject* owner);
  TClassInfo(const char* name, const TClassInfo* parent, PublishFn publish, FactoryFn factory)
      : name_(name), parent_(parent), publish_(publish), factory_(factory) {}

  const std::string& Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  bool InheritsFrom(const TClassInfo& other) const;
  // The properties of this class and its ancestors, ancestors first.
  TPropertyTable AllProperties() const;
  // A new instance (AfterConstruction run); raises for a class without a
  // usable constructor.
  TObject* CreateInstance(TObject* owner = nullptr) const;

 private:
  std::string name_;
  const TClassInfo* parent_;
  PublishFn publish_;
  FactoryFn factory_;
};

namespace detail {

template <class C>
TObject* ConstructClass(TObject* owner) {
  if constexpr (std::is_abstract_v<C>) {
    return nullptr;
  } else if constexpr (std::is_constructible_v<C, TObject*>) {
    return Create<C>(owner);
  } else if constexpr (std::is_default_constructible_v<C>) {
    (void)owner;
    return Create<C>();
  } else {
    return nullptr;
  }
}

template <class F> struct GetterTraits;
template <class R, class K> struct GetterTraits<R (K::*)()> { using Value = R; };
template <class R, class K> struct GetterTraits<R (K::*)() const> { using Value = R; };
template <class F> struct SetterTraits;
template <class A, class K> struct SetterTraits<void (K::*)(A)> { using Value = std::remove_cvref_t<A>; };

template <class T> struct IsObjectPointer : std::false_type {};
template <class T> struct IsObjectPointer<T*> : std::bool_constant<std::is_base_of_v<TObject, T>> {};

}  // namespace detail

// Refines the property just published.
class TPropBuilder {
 public:
  TPropBuilder(TPropertyTable& table, size_t index) : table_(table), index_(index) {}
  TPropBuilder& Bounds(int64_t minValue, int64_t maxValue);
  // The declared default: construction applies it and reset returns to it.
  TPropBuilder& Default(int64_t value);
  TPropBuilder& NotStored();
  TPropInfoRec& Record() { return table_[index_]; }

 private:
  TPropertyTable& table_;
  size_t index_;
};

template <class C>
class TPublisher {
 public:
  explicit TPublisher(TPropertyTable& table) : table_(table) {}

  // A field of a supported type.
  template <class T>
  TPropBuilder Property(const char* name, T C::*field) {
    static_assert(!std::is_enum_v<T>, "an enumeration is published with Enumeration()");
    TPropInfoRec rec = Describe<T>(name);
    BindField(rec, field);
    return Add(std::move(rec));
  }

  // A getter and an optional setter (nullptr: read-only).
  template <class G, class S = std::nullptr_t>
  TPropBuilder Property(const char* name, G getter, S setter = nullptr)
    requires std::is_member_function_pointer_v<G>
  {
    using T = std::remove_cvref_t<typename detail::GetterTraits<G>::Value>;
    static_assert(!std::is_enum_v<T>, "an enumeration is published with Enumeration()");
    TPropInfoRec rec = Describe<T>(name);
    BindAccessors<T>(rec, getter, setter);
    return Add(std::move(rec));
  }

  // A property with a setter only (nothing reads it back).
  template <class S>
  TPropBuilder WriteOnly(const char* name, S setter) {
    using T = typename detail::SetterTraits<S>::Value;
    TPropInfoRec rec = Describe<T>(name);
    BindAccessors<T>(rec, nullptr, setter);
    return Add(std::move(rec));
  }

  // An enumeration field (a C++ enum or a whole number) named by `type`.
  template <class E>
  TPropBuilder Enumeration(const char* name, E C::*field, const TEnumType& type) {
    TPropInfoRec rec = DescribeEnum(name, type);
    rec.getOrdinal = [field](TObject& o) { return static_cast<int64_t>(static_cast<C&>(o).*field); };
    rec.setOrdinal = [field](TObject& o, int64_t v) { static_cast<C&>(o).*field = static_cast<E>(v); };
    return Add(std::move(rec));
  }
  template <class G, class S = std::nullptr_t>
  TPropBuilder Enumeration(const char* name, G getter, S setter, const TEnumType& type)
    requires std::is_member_function_pointer_v<G> || std::is_null_pointer_v<G>
  {
    TPropInfoRec rec = DescribeEnum(name, type);
    if constexpr (!std::is_null_pointer_v<G>)
      rec.getOrdinal = [getter](TObject& o) { return static_cast<int64_t>((static_cast<C&>(o).*getter)()); };
    if constexpr (!std::is_null_pointer_v<S>) {
      using E = typename detail::SetterTraits<S>::Value;
      rec.setOrdinal = [setter](TObject& o, int64_t v) { (static_cast<C&>(o).*setter)(static_cast<E>(v)); };
    }
    return Add(std::move(rec));
  }

  // A set field: bit n stands for the element with ordinal n.
  template <class T>
  TPropBuilder Set(const char* name, T C::*field, const TSetType& type) {
    TPropInfoRec rec;
    rec.Name = name;
    rec.Kind = TMemberKind::Set;
    rec.TypeName = type.name;
    rec.SetType = &type;
    rec.EnumType = type.element;
    rec.MinValue = 0;
    rec.MaxValue = std::numeric_limits<uint32_t>::max();
    rec.getOrdinal = [field](TObject& o) { return static_cast<int64_t>(static_cast<C&>(o).*field); };
    rec.setOrdinal = [field](TObject& o, int64_t v) { static_cast<C&>(o).*field = static_cast<T>(v); };
    return Add(std::move(rec));
  }

  // A published method: calling the member runs the getter, which reads the
  // call's arguments (CallArgs, or the dispatch object's argument info).
  template <class G>
  TPropBuilder Method(const char* name, G getter) {
    TPropInfoRec rec = Describe<Variant>(name);
    BindAccessors<Variant>(rec, getter, nullptr);
    rec.IsCallable = true;
    return Add(std::move(rec));
  }

  // An event property: reading it gives the event type's name.
  TPropBuilder Event(const char* name, const char* methodTypeName) {
    TPropInfoRec rec;
    rec.Name = name;
    rec.Kind = TMemberKind::Method;
    rec.TypeName = methodTypeName;
    rec.MethodTypeName = methodTypeName;
    return Add(std::move(rec));
  }

 private:
  TPropBuilder Add(TPropInfoRec rec) {
    table_.push_back(std::move(rec));
    return TPropBuilder(table_, table_.size() - 1);
  }

  static TPropInfoRec DescribeEnum(const char* name, const TEnumType& type) {
    TPropInfoRec rec;
    rec.Name = name;
    rec.Kind = TMemberKind::Enumeration;
    rec.TypeName = type.name;
    rec.EnumType = &type;
    rec.MinValue = type.minValue;
    rec.MaxValue = type.MaxValue();
    return rec;
  }

  template <class T>
  static TPropInfoRec Describe(const char* name) {
    TPropInfoRec rec;
    rec.Name = name;
    if constexpr (std::is_same_v<T, bool>) {
      const TEnumType& b = BooleanEnumType();
      rec = DescribeEnum(name, b);
    } else if constexpr (std::is_same_v<T, char>) {
      rec.Kind = TMemberKind::Char;
      rec.TypeName = "Char";
      rec.MinValue = 0;
      rec.MaxValue = 255;
    } else if constexpr (std::is_same_v<T, int64_t>) {
      rec.Kind = TMemberKind::Int64;
      rec.TypeName = "Int64";
      rec.MinValue = std::numeric_limits<int64_t>::min();
      rec.MaxValue = std::numeric_limits<int64_t>::max();
    } else if constexpr (std::is_integral_v<T>) {
      static_assert(sizeof(T) <= 4, "whole numbers wider than 32 bits are published as int64_t");
      rec.Kind = TMemberKind::Integer;
      rec.TypeName = std::is_signed_v<T> ? "Integer" : "Cardinal";
      rec.MinValue = std::numeric_limits<T>::min();
      rec.MaxValue = std::numeric_limits<T>::max();
    } else if constexpr (std::is_floating_point_v<T>) {
      rec.Kind = TMemberKind::Float;
      rec.TypeName = "Double";
    } else if constexpr (std::is_same_v<T, std::string>) {
      rec.Kind = TMemberKind::LString;
      rec.TypeName = "string";
    } else if constexpr (std::is_same_v<T, Variant>) {
      rec.Kind = TMemberKind::Variant;
      rec.TypeName = "Variant";
    } else if constexpr (std::is_same_v<T, IDispatch*>) {
      rec.Kind = TMemberKind::Interface;
      rec.TypeName = "IDispatch";
    } else if constexpr (detail::IsObjectPointer<T>::value) {
      using Obj = std::remove_pointer_t<T>;
      rec.Kind = TMemberKind::Class;
      rec.MemberClass = &Obj::StaticClass();
      rec.TypeName = rec.MemberClass->Name();
    } else {
      static_assert(sizeof(T) == 0, "this type cannot be published");
    }
    return rec;
  }

  template <class T>
  static void BindField(TPropInfoRec& rec, T C::*field) {
    BindAccessors<T>(
        rec, [field](C& c) -> T { return c.*field; },
        [field](C& c, const T& v) { c.*field = v; });
  }

  // Getter: a member function, a callable on C&, or nullptr; the same for the setter.
  template <class T, class G, class S>
  static void BindAccessors(TPropInfoRec& rec, G getter, S setter) {
    auto get = [getter](TObject& o) -> T {
      C& c = static_cast<C&>(o);
      if constexpr (std::is_member_function_pointer_v<G>) return (c.*getter)();
      else if constexpr (std::is_null_pointer_v<G>) return T{};
      else return getter(c);
    };
    auto set = [setter](TObject& o, const T& v) {
      C& c = static_cast<C&>(o);
      if constexpr (std::is_member_function_pointer_v<S>) (c.*setter)(v);
      else if constexpr (std::is_null_pointer_v<S>) (void)c, (void)v;
      else setter(c, v);
    };
    constexpr bool hasGet = !std::is_null_pointer_v<G>;
    constexpr bool hasSet = !std::is_null_pointer_v<S>;
    if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>) {
      if constexpr (hasGet) rec.getOrdinal = [get](TObject& o) { return static_cast<int64_t>(get(o)); };
      if constexpr (hasSet) rec.setOrdinal = [set](TObject& o, int64_t v) { set(o, static_cast<T>(v)); };
    } else if constexpr (std::is_floating_point_v<T>) {
      if constexpr (hasGet) rec.getFloat = [get](TObject& o) { return static_cast<double>(get(o)); };
      if constexpr (hasSet) rec.setFloat = [set](TObject& o, double v) { set(o, static_cast<T>(v)); };
    } else if constexpr (std::is_same_v<T, std::string>) {
      if constexpr (hasGet) rec.getText = get;
      if constexpr (hasSet) rec.setText = set;
    } else if constexpr (std::is_same_v<T, Variant>) {
      if constexpr (hasGet) rec.getVariant = get;
      if constexpr (hasSet) rec.setVariant = set;
    } else if constexpr (std::is_same_v<T, IDispatch*>) {
      if constexpr (hasGet) rec.getInterface = get;
      if constexpr (hasSet) rec.setInterface = set;
    } else if constexpr (detail::IsObjectPointer<T>::value) {
      using Obj = std::remove_pointer_t<T>;
      if constexpr (hasGet) rec.getObject = [get](TObject& o) -> TObject* { return get(o); };
      if constexpr (hasSet)
        rec.setObject = [set](TObject& o, TObject* v) {
          Obj* typed = v == nullptr ? nullptr : dynamic_cast<Obj*>(v);
          if (v != nullptr && typed == nullptr) throw EVariantTypeCastError("Invalid class typecast");
          set(o, typed);
        };
    }
  }

  TPropertyTable& table_;
};

// Class data for a class body; put it first in the class.
#define KOR_CLASS(Name, Parent)                                                    \
 public:                                                                           \
  using Inherited = Parent;                                                        \
  static const ::kor::TClassInfo& StaticClass();                                   \
  const ::kor::TClassInfo& ClassType() const override { return StaticClass(); }    \
                                                                                   \
 private:

// The property table of a class, in its source file, inside its namespace.
// The block that follows publishes through `p`, a TPublisher<Name>.
#define KOR_PUBLISH(Name)                                                                  \
  static void Name##_Publish(::kor::TPublisher<Name>& p);                                  \
  const ::kor::TClassInfo& Name::StaticClass() {                                           \
    static const ::kor::TClassInfo info(                                                   \
        #Name, &Name::Inherited::StaticClass(),                                            \
        [](::kor::TPropertyTable& table) {                                                 \
          ::kor::TPublisher<Name> publisher(table);                                        \
          Name##_Publish(publisher);                                                       \
        },                                                                                 \
        &::kor::detail::ConstructClass<Name>);                                             \
    return info;                                                                           \
  }                                                                                        \
  static void Name##_Publish([[maybe_unused]] ::kor::TPublisher<Name>& p)

KOR_ERROR_CLASS(EPropertyConvertError, EKorError);

// The published-property table of one class, built once and cached.
class TPublishedInfo {
 public:
  explicit TPublishedInfo(const TClassInfo* cls);
  TPublishedInfo(const TPublishedInfo&) = delete;
  TPublishedInfo& operator=(const TPublishedInfo&) = delete;

  const TClassInfo* DescribedClass() const { return class_; }
  int32_t PropCount() const { return static_cast<int32_t>(props_.size()); }
  const TPropInfoRec& PropByIndex(int32_t index) const { return props_.at(static_cast<size_t>(index)); }
  const TPropInfoRec* FindPropInfo(std::string_view name) const;
  int32_t IndexOf(std::string_view name) const;

  void GetPropValue(TObject& instance, const TPropInfoRec& rec, Variant& value) const;
  void SetPropValue(TObject& instance, const TPropInfoRec& rec, const Variant& value) const;

 private:
  const TClassInfo* class_;
  TPropertyTable props_;
  std::vector<const TPropInfoRec*> sorted_;
};

// The cached table of the object's class; the shared empty table for nullptr
// or a class without published properties.
const TPublishedInfo& PublishedInfoOf(const TObject* object);
const TPublishedInfo& PublishedInfoOfClass(const TClassInfo* cls);
void InitPublishedInfoCache();
void DonePublishedInfoCache();

// Set values as text: "[a,b]" with the element names.
std::string SetToText(const TSetType& type, uint32_t bits);
uint32_t TextToSet(const TSetType& type, std::string_view text);

}  // namespace kor
