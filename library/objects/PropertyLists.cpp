/*
 * Reference-counted objects and the property lists that expose them through the dispatch
 * interface. TNumerablePropertyList maps case-insensitive names to indexes and routes DISPIDs
 * (index plus one) to GetValue, SetValue or CallIndex. TCustomPublishedPropertyList serves those
 * indexes from a class's published properties, with a chained list continuing the range after
 * them. TDispatchObjectNew also exposes the raw arguments while a call runs, and
 * TKorVariantHandler lets a Variant holding a list be read, written and called by name.
 */
#include "library/objects/PropertyLists.h"

#include <cassert>
#include <cstdio>

#include "library/text/Win1252.h"

namespace kor {

namespace {

// The default report is a message on stderr, then an assertion that aborts when assertions are
// enabled.
void DefaultRefCountError(const TObject& object, int32_t refCount) {
  std::fprintf(stderr, "Feil RefCount!! %s destroyed with %d references\n", object.ClassName().c_str(),
               static_cast<int>(refCount));
  assert(false && "Feil RefCount!!");
}

RefCountErrorHandler& TheRefCountErrorHandler() {
  static RefCountErrorHandler handler = &DefaultRefCountError;
  return handler;
}

// Stands in for "no object" while an object member is cleared.
class TEmptyPropertyList final : public TAbstractPropertyList {
 public:
  HRESULT GetDispID(const std::string&, uint32_t, DISPID&) override { throw EAbstractError("Abstract Error"); }
  HRESULT InvokeEx(DISPID, uint32_t, uint16_t, DispParams&, Variant*, ExcepInfo*, IDispatch*) override {
    throw EAbstractError("Abstract Error");
  }
  void GetProperty(const std::string&, Variant&) override { throw EAbstractError("Abstract Error"); }
  void SetProperty(const std::string&, const Variant&) override { throw EAbstractError("Abstract Error"); }
};

[[noreturn]] void UnknownName(const std::string& name) { throw EUnknownNameError("Unknown name: " + name); }

}  // namespace

KOR_PUBLISH(TRefCountedObject) {}
KOR_PUBLISH(TAbstractPropertyList) {}
KOR_PUBLISH(TNumerablePropertyList) {}
KOR_PUBLISH(TCustomPublishedPropertyList) {}
KOR_PUBLISH(TDispatchObjectNew) {}
KOR_PUBLISH(TListDispatch) {}

RefCountErrorHandler SetRefCountErrorHandler(RefCountErrorHandler handler) {
  RefCountErrorHandler old = TheRefCountErrorHandler();
  // A null handler restores the default. The previous handler is returned so a caller can put it
  // back.
  TheRefCountErrorHandler() = handler ? handler : &DefaultRefCountError;
  return old;
}

// ---------------------------------------------------------------------------

TRefCountedObject::~TRefCountedObject() {
  const int32_t count = refCount_.load();
  // Only a positive count is reported; zero and negative counts pass silently.
  if (count > 0) TheRefCountErrorHandler()(*this, count);
}

int32_t TRefCountedObject::AddRef() {
  // A negative count makes AddRef and Release no-ops that return -1, so Release never deletes such
  // an object.
  if (refCount_.load() < 0) return -1;
  return ++refCount_;
}

int32_t TRefCountedObject::Release() {
  if (refCount_.load() < 0) return -1;
  const int32_t count = --refCount_;
  // BeforeDestruction runs while the object is still whole. The count returned afterwards comes
  // from the local, not from the deleted object.
  if (count == 0) {
    BeforeDestruction();
    delete this;
  }
  return count;
}

void TRefCountedObject::Free() {
  // Freeing is refused while references remain. At zero or a negative count the object is
  // destroyed directly.
  if (refCount_.load() > 0) throw ERefCountError("Feil RefCount!!");
  BeforeDestruction();
  delete this;
}

int32_t ReleaseObject(TRefCountedObject* object) { return object ? object->Release() : 0; }

// ---------------------------------------------------------------------------

HRESULT TAbstractPropertyList::GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>& ids) {
  // Every id starts at 0, so names after the first unknown one keep 0. With no names at all the
  // result is DISP_E_UNKNOWNNAME.
  ids.assign(names.size(), 0);
  HRESULT result = DISP_E_UNKNOWNNAME;
  for (size_t i = 0; i < names.size(); ++i) {
    result = GetDispID(names[i], 0, ids[i]);
    if (result == DISP_E_UNKNOWNNAME) break;
  }
  return result;
}

HRESULT TAbstractPropertyList::Invoke(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params,
                                      Variant* result, ExcepInfo* excepInfo) {
  // The plain call is InvokeEx with no caller, so descendants implement only InvokeEx.
  return InvokeEx(dispid, lcid, flags, params, result, excepInfo, nullptr);
}

HRESULT TAbstractPropertyList::GetTypeInfoCount(uint32_t& count) {
  count = 0;
  return S_OK;
}
// Members cannot be deleted or enumerated: deletion and GetNextDispID answer S_FALSE. The property
// and name queries succeed without filling their outputs.
HRESULT TAbstractPropertyList::DeleteMemberByName(const std::string&, uint32_t) { return S_FALSE; }
HRESULT TAbstractPropertyList::DeleteMemberByDispID(DISPID) { return S_FALSE; }
HRESULT TAbstractPropertyList::GetMemberProperties(DISPID, uint32_t, uint32_t&) { return S_OK; }
HRESULT TAbstractPropertyList::GetMemberName(DISPID, std::string&) { return S_OK; }
HRESULT TAbstractPropertyList::GetNextDispID(uint32_t, DISPID, DISPID&) { return S_FALSE; }
HRESULT TAbstractPropertyList::GetNameSpaceParent(IDispatch*& parent) {
  parent = nullptr;
  return S_OK;
}

bool TAbstractPropertyList::CallMethod(Variant&, const std::string&, const std::vector<Variant>&) { return false; }

std::string TAbstractPropertyList::AsText() { return ""; }

// ---------------------------------------------------------------------------

bool TNumerablePropertyList::CaseLess::operator()(const std::string& a, const std::string& b) const {
  // Ordering uses CompareText1252, so "Name" and "NAME" are the same key in names_.
  return CompareText1252(a, b) < 0;
}

int32_t TNumerablePropertyList::AddValue(const std::string& name, const Variant& value) {
  auto found = names_.find(name);
  if (found != names_.end()) return found->second;
  const int32_t index = static_cast<int32_t>(names_.size());
  // values_ grows five slots at a time: the first name (index 0) grows it to 5 slots, the sixth
  // (index 5) to 10. A name already present keeps its index, and its value is not overwritten.
  if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 5);
  values_[static_cast<size_t>(index)] = value;
  names_.emplace(name, index);
  return index;
}

int32_t TNumerablePropertyList::Count() { return static_cast<int32_t>(names_.size()); }

int32_t TNumerablePropertyList::IndexOfName(const std::string& name) {
  auto found = names_.find(name);
  if (found != names_.end()) return found->second;
  // With this class's own lookup, an unknown name becomes a new member with an empty value, so a
  // name never fails to resolve.
  return AddValue(name, Variant());
}

std::string TNumerablePropertyList::NameOf(int32_t index) {
  // A linear scan of the map by index; it returns "" when no name has that index.
  for (const auto& [name, i] : names_)
    if (i == index) return name;
  return "";
}

void TNumerablePropertyList::GetValue(int32_t index, Variant& value) {
  // Bounds come from names_, not values_, so the spare slots past Count() stay unreachable.
  if (index < 0 || index >= Count()) throw EKorError("List index out of bounds (" + std::to_string(index) + ")");
  value = values_[static_cast<size_t>(index)];
}

void TNumerablePropertyList::SetValue(int32_t index, const Variant& value) {
  if (index < 0 || index >= Count()) throw EKorError("List index out of bounds (" + std::to_string(index) + ")");
  values_[static_cast<size_t>(index)] = value;
}

void TNumerablePropertyList::CallIndex(int32_t, const std::vector<Variant>&, Variant&) {
  throw EAbstractError("Abstract Error");
}

TMemberInfo TNumerablePropertyList::GetMemberKind(int32_t) { return {TMemberKind::Variant, nullptr}; }

int32_t TNumerablePropertyList::MemberIndex(const std::string& name) {
  const int32_t index = IndexOfName(name);
  // The base lookup adds unknown names, so a negative index can come only from an override of
  // IndexOfName.
  if (index < 0) UnknownName(name);
  return index;
}

void TNumerablePropertyList::GetProperty(const std::string& name, Variant& value) {
  GetValue(MemberIndex(name), value);
}

void TNumerablePropertyList::SetProperty(const std::string& name, const Variant& value) {
  SetValue(MemberIndex(name), value);
}

bool TNumerablePropertyList::CallMethod(Variant& result, const std::string& name, const std::vector<Variant>& args) {
  Variant temp;
  CallIndex(MemberIndex(name), args, temp);
  result = temp;
  return !result.IsEmpty();
}

HRESULT TNumerablePropertyList::GetDispID(const std::string& name, uint32_t, DISPID& dispid) {
  const int32_t index = IndexOfName(name);
  // DISPIDs are index plus one, which keeps 0 out of use; InvokeEx subtracts the one again. For
  // example, index 0 travels as DISPID 1.
  dispid = index + 1;
  if (index < 0) {
    dispid = 0;
    UnknownName(name);
  }
  return S_OK;
}

HRESULT TNumerablePropertyList::InvokeEx(DISPID dispid, uint32_t, uint16_t flags, DispParams& params,
                                         Variant* result, ExcepInfo*, IDispatch*) {
  const int32_t index = dispid - 1;
  Variant value;
  // Flags are tested in this order, so DISPATCH_METHOD | DISPATCH_PROPERTYGET, as DispCall and
  // DispGetByID pass it, reads the value rather than calling CallIndex.
  if (flags & DISPATCH_PROPERTYGET) {
    GetValue(index, value);
  } else if (flags & DISPATCH_METHOD) {
    // DispParams holds the last argument first; reversing restores source order for CallIndex.
    std::vector<Variant> args(params.args.rbegin(), params.args.rend());
    CallIndex(index, args, value);
  } else if (flags & DISPATCH_PROPERTYPUT) {
    if (params.args.empty()) throw EDispError(DISP_E_BADPARAMCOUNT);
    // For a plain put, the single argument is the value written.
    SetValue(index, params.args.front());
  }
  if (result) {
    // An object crosses the dispatch boundary as its dispatch interface.
    if (VarIsPropertyList(value) && value.CustomObject()) *result = Variant(value.ToDispatch());
    else *result = std::move(value);
  }
  return S_OK;
}

void TNumerablePropertyList::WriteText(void*, const std::string&, const std::string&) {
  throw EAbstractError("Abstract Error");
}

void TNumerablePropertyList::WriteValue(void* writerArg, const std::string& name, const Variant& value) {
  // Each Variant type goes to one typed writer. Small integers widen to 32 bits, and single and
  // currency values go out as doubles. Any other type goes through ToString, with null written as
  // empty text.
  switch (value.Type()) {
    case varSmallint: case varInteger: case varShortInt: case varWord:
      WriteInteger(writerArg, name, static_cast<int32_t>(value.RawInteger()));
      return;
    case varSingle: case varDouble: case varCurrency:
      WriteFloat(writerArg, name, value.RawDouble());
      return;
    case varDate:
      WriteDateTime(writerArg, name, value.RawDouble());
      return;
    case varBoolean:
      WriteBoolean(writerArg, name, value.RawInteger() != 0);
      return;
    case varLongWord: case varInt64:
      WriteInt64(writerArg, name, value.RawInteger());
      return;
    case varString:
      WriteString(writerArg, name, value.RawText());
      return;
    default:
      WriteText(writerArg, name, value.IsNull() ? std::string() : value.ToString());
  }
}

void TNumerablePropertyList::WriteString(void* writerArg, const std::string& name, const std::string& text) {
  // Each typed writer ends in WriteText, which the base answers with EAbstractError, so a
  // descendant that writes anything overrides WriteText. It may also override single writers for a
  // native format.
  WriteText(writerArg, name, text);
}
void TNumerablePropertyList::WriteFloat(void* writerArg, const std::string& name, double value) {
  WriteText(writerArg, name, FloatToText(value));
}
void TNumerablePropertyList::WriteInteger(void* writerArg, const std::string& name, int32_t value) {
  WriteInt64(writerArg, name, value);
}
void TNumerablePropertyList::WriteInt64(void* writerArg, const std::string& name, int64_t value) {
  WriteText(writerArg, name, std::to_string(value));
}
void TNumerablePropertyList::WriteDateTime(void* writerArg, const std::string& name, double value) {
  WriteText(writerArg, name, DateTimeToText(value));
}
void TNumerablePropertyList::WriteBoolean(void* writerArg, const std::string& name, bool value) {
  WriteText(writerArg, name, value ? "True" : "False");
}

void TNumerablePropertyList::WriteAll(void* writerArg) {
  // Count is taken once and names come from NameOf, so members are written in index order.
  const int32_t count = Count();
  for (int32_t i = 0; i < count; ++i) {
    Variant value;
    GetValue(i, value);
    WriteValue(writerArg, NameOf(i), value);
  }
}

// ---------------------------------------------------------------------------

const TPublishedInfo& TCustomPublishedPropertyList::Info() {
  // Looked up on first use: in a constructor the class is not complete yet.
  if (!info_) info_ = &PublishedInfoOf(Target());
  return *info_;
}

int32_t TCustomPublishedPropertyList::Count() {
  // Own published properties take indexes 0 to PropCount()-1, and the chained list's members
  // follow. With three own properties, chained index 2 becomes index 5.
  return Info().PropCount() + (chained_ ? chained_->Count() : 0);
}

int32_t TCustomPublishedPropertyList::IndexOfName(const std::string& name) {
  // Own properties win over chained ones of the same name. Unlike the base class, an unknown name
  // gives -1 here instead of being added.
  const int32_t index = Info().IndexOf(name);
  if (index >= 0) return index;
  if (chained_) {
    const int32_t chainedIndex = chained_->IndexOfName(name);
    if (chainedIndex >= 0) return chainedIndex + Info().PropCount();
  }
  return -1;
}

std::string TCustomPublishedPropertyList::NameOf(int32_t index) {
  const int32_t count = Info().PropCount();
  if (index >= 0 && index < count) return Info().PropByIndex(index).Name;
  // With three own properties, index 5 asks the chained list for its index 2. Without a chain, an
  // out-of-range index gives "".
  return chained_ ? chained_->NameOf(index - count) : std::string();
}

void TCustomPublishedPropertyList::GetValue(int32_t index, Variant& value) {
  const int32_t count = Info().PropCount();
  if (index >= 0 && index < count) {
    Info().GetPropValue(*Target(), Info().PropByIndex(index), value);
  } else if (chained_ && index >= count) {
    chained_->GetValue(index - count, value);
  } else {
    throw EKorError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

void TCustomPublishedPropertyList::SetValue(int32_t index, const Variant& value) {
  const int32_t count = Info().PropCount();
  if (index >= 0 && index < count) {
    const TPropInfoRec& rec = Info().PropByIndex(index);
    // Object-typed members go through SetObjectMember so that reference counts stay balanced. An
    // empty Variant clears the member.
    if (rec.Kind == TMemberKind::Class) SetObjectMember(rec, value.IsEmpty() ? nullptr : VarToPropertyList(value));
    else Info().SetPropValue(*Target(), rec, value);
  } else if (chained_ && index >= count) {
    chained_->SetValue(index - count, value);
  } else {
    throw EKorError("List index out of bounds (" + std::to_string(index) + ")");
  }
}

void TCustomPublishedPropertyList::CallIndex(int32_t index, const std::vector<Variant>& args, Variant& result) {
  result.Clear();
  struct Restore {
    std::vector<Variant>& args;
    ~Restore() { args.clear(); }
  } restore{callArgs_};
  callArgs_ = args;
  GetValue(index, result);
}

TMemberInfo TCustomPublishedPropertyList::GetMemberKind(int32_t index) {
  const int32_t count = Info().PropCount();
  if (index >= 0 && index < count) {
    const TPropInfoRec& rec = Info().PropByIndex(index);
    // MemberClass is reported only for object-typed members.
    return {rec.Kind, rec.Kind == TMemberKind::Class ? rec.MemberClass : nullptr};
  }
  if (chained_ && index >= count) return chained_->GetMemberKind(index - count);
  return {TMemberKind::Unknown, nullptr};
}

bool TCustomPublishedPropertyList::IsCallableMember(int32_t index) {
  const int32_t count = Info().PropCount();
  if (index >= 0 && index < count) return Info().PropByIndex(index).IsCallable;
  // Only a chained list of the published kind can mark a member callable; any other chain answers
  // false.
  if (auto* chained = dynamic_cast<TCustomPublishedPropertyList*>(chained_); chained && index >= count)
    return chained->IsCallableMember(index - count);
  return false;
}

void TCustomPublishedPropertyList::SetObjectMember(const TPropInfoRec& rec, TRefCountedObject* object) {
  if (!rec.setObject) throw EPropertyConvertError("Property " + rec.Name + " is read-only");
  TObject& target = *Target();
  // A temporary empty list stands in for "no object", so that a setter that
  // counts references releases the old object exactly as it would for a
  // real one; it is always gone again at the end.
  TRefCountedObject* temporary = nullptr;
  if (!object) {
    if (!rec.MemberClass || TEmptyPropertyList::StaticClass().InheritsFrom(*rec.MemberClass)) {
      temporary = new TEmptyPropertyList;
      // This is our own reference (count 1), dropped by the last Release at the end.
      temporary->AddRef();
      object = temporary;
    }
  }
  TObject* oldObject = rec.getObject ? rec.getObject(target) : nullptr;
  auto* old = dynamic_cast<TRefCountedObject*>(oldObject);
  if (object == nullptr) {
    // The declared class cannot hold the stand-in: the setter's effect on the
    // old object's count shows whether it counts references.
    if (old) old->AddRef();
    const int32_t before = old ? old->RefCount() : 0;
    rec.setObject(target, nullptr);
    const bool counts = old && old->RefCount() != before;
    if (old) {
      if (!counts) old->Release();
      old->Release();
    }
    return;
  }
  // Assigning the member its current object changes nothing.
  if (object == old && !temporary) return;
  const int32_t before = object->RefCount();
  try {
    rec.setObject(target, object);
  } catch (...) {
    if (temporary) temporary->Release();
    throw;
  }
  bool addedByUs = false;
  // An unchanged count means the setter does not count references, so the list does it. The old
  // object loses the member's reference and the new one gains it.
  if (object->RefCount() == before) {
    if (old) old->Release();
    object->AddRef();
    addedByUs = true;
  }
  if (temporary) {
    rec.setObject(target, nullptr);
    if (addedByUs) temporary->Release();
    temporary->Release();
  }
}

// ---------------------------------------------------------------------------

void TArgInfo::GetArgument(int32_t n, Variant& value) const {
  const int32_t count = Count();
  if (n < 0 || n >= count) throw EDispError(DISP_E_BADPARAMCOUNT);
  // n counts source order from 0. With three arguments, n = 0 reads args[2], the first argument
  // written in the call.
  value = params_->args[static_cast<size_t>(count - n - 1)];
}

HRESULT TDispatchObjectNew::InvokeEx(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params,
                                     Variant* result, ExcepInfo* excepInfo, IDispatch* caller) {
  struct Restore {
    TArgInfo& info;
    ~Restore() { info.Set(nullptr); }
  } restore{argInfo_};
  // During the call, argInfo_ points at this call's params so members can read the raw arguments.
  // The guard resets it on every exit, so it never outlives params.
  argInfo_.Set(&params);
  try {
    return TCustomPublishedPropertyList::InvokeEx(dispid, lcid, flags, params, result, excepInfo, caller);
  } catch (const EDispError& e) {
    // An EDispError becomes the call's result code. Other exceptions pass through.
    return e.Code();
  }
}

// ---------------------------------------------------------------------------

namespace {
TAbstractPropertyList* ListOf(const Variant& v) { return dynamic_cast<TAbstractPropertyList*>(v.CustomObject()); }

TAbstractPropertyList& RequireList(const Variant& v, const std::string& name) {
  TAbstractPropertyList* list = ListOf(v);
  // A Variant of any kind that holds no list raises the same message as an unsupported automation
  // method.
  if (!list) throw EVariantDispatchError("Method '" + name + "' not supported by automation object");
  return *list;
}
}  // namespace

std::string TKorVariantHandler::CastToString(const Variant& v) const {
  TAbstractPropertyList* list = ListOf(v);
  // A list's string form is its own AsText; other values use the default cast.
  return list ? list->AsText() : TCustomVariantType::CastToString(v);
}

IDispatch* TKorVariantHandler::CastToDispatch(const Variant& v) const {
  if (TAbstractPropertyList* list = ListOf(v)) return list;
  RaiseCastError(v, varDispatch);
}

bool TKorVariantHandler::DoFunction(Variant& result, const Variant& v, const std::string& name,
                                    const std::vector<Variant>& args) const {
  // CallMethod's return tells whether the member produced a non-empty value.
  return RequireList(v, name).CallMethod(result, name, args);
}

bool TKorVariantHandler::DoProcedure(const Variant& v, const std::string& name,
                                     const std::vector<Variant>& args) const {
  Variant discarded;
  return RequireList(v, name).CallMethod(discarded, name, args);
}

bool TKorVariantHandler::GetProperty(Variant& result, const Variant& v, const std::string& name) const {
  // Getting and setting always report success; failures arrive as exceptions from the list.
  RequireList(v, name).GetProperty(name, result);
  return true;
}

bool TKorVariantHandler::SetProperty(const Variant& v, const std::string& name, const Variant& value) const {
  RequireList(v, name).SetProperty(name, value);
  return true;
}

const TKorVariantHandler& KorVariantHandler() {
  // Lives until the process ends, as long as any Variant of its type can.
  static const TKorVariantHandler* handler = new TKorVariantHandler;
  return *handler;
}

VarTypeCode PropertyListVarType() { return KorVariantHandler().VarType(); }

// varTypeMask strips flag bits, so only the base type code is compared.
bool VarIsPropertyList(const Variant& v) { return (v.Type() & varTypeMask) == PropertyListVarType(); }

TAbstractPropertyList* VarToPropertyList(const Variant& v) {
  if (!VarIsPropertyList(v)) throw EVariantTypeCastError("Invalid class typecast");
  // A Variant of the list type holding no object converts to null. One holding an object that is
  // not a list raises the typecast error.
  if (!v.CustomObject()) return nullptr;
  TAbstractPropertyList* list = ListOf(v);
  if (!list) throw EVariantTypeCastError("Invalid class typecast");
  return list;
}

// Wrapping goes through the shared handler, so every wrapped object carries the type code that
// PropertyListVarType returns.
void RefObjectToVariant(TRefCountedObject* object, Variant& v) { KorVariantHandler().WrapObject(object, v); }

Variant RefObjectToVariant(TRefCountedObject* object) {
  Variant v;
  RefObjectToVariant(object, v);
  return v;
}

void VarUnknownToDispatch(const Variant& source, Variant& dest) {
  // Only dispatch interfaces exist here, so every object stays as it is.
  dest = source;
}

}  // namespace kor
