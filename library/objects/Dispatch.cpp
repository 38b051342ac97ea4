/*
 * Late-bound access to IDispatch objects by member name, plus a process-wide registry of object
 * creators keyed by ProgID. Name-based helpers resolve a DISPID with LookUp and then Invoke it.
 * The Disp*Property and Disp*ByID forms swallow failures, so a read leaves the value empty and a
 * write does nothing. DispCall and DispPut turn every failure into EOleError. Arguments are given
 * in source order and reversed into DispParams; VarGetMember and VarGetPath prefer a custom type's
 * own late binding over its dispatch interface.
 */
#include "library/objects/Dispatch.h"

#include <map>
#include <mutex>

#include "library/objects/PropertyLists.h"
#include "library/text/Win1252.h"

namespace kor {

DispParams DispParams::FromSourceOrder(const std::vector<Variant>& sourceOrder) {
  DispParams params;
  // A reversed copy: source arguments (a, b, c) become args [c, b, a].
  params.args.assign(sourceOrder.rbegin(), sourceOrder.rend());
  return params;
}

void DispGetByID(IDispatch* object, DISPID dispid, Variant& value) {
  DispParams none;
  Variant result;
  try {
    // Method-or-get lets both a parameterless method and a property read answer. The returned code
    // is ignored.
    object->Invoke(dispid, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &result, nullptr);
  } catch (const EKorError&) {
    // A failed read leaves the value as the object left it (empty).
  }
  VarUnknownToDispatch(result, value);
}

namespace {
// Succeeds only when GetIDsOfNames reports success and yields at least one id, and then takes the
// first id. An EKorError raised by the object counts as an unknown name.
bool LookUp(IDispatch* object, const std::string& name, DISPID& dispid) {
  std::vector<DISPID> ids;
  try {
    if (!Succeeded(object->GetIDsOfNames({name}, ids)) || ids.empty()) return false;
  } catch (const EKorError&) {
    return false;
  }
  dispid = ids[0];
  return true;
}
}  // namespace

void DispGetProperty(IDispatch* object, const std::string& name, Variant& value) {
  // Cleared first, so an unknown name leaves value empty instead of holding its earlier content.
  value.Clear();
  DISPID dispid;
  if (LookUp(object, name, dispid)) DispGetByID(object, dispid, value);
}

void DispPutByID(IDispatch* object, DISPID dispid, const Variant& value) {
  DispParams params;
  params.args.push_back(value);
  try {
    object->Invoke(dispid, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, params, nullptr, nullptr);
  } catch (const EKorError&) {
    // The code of a put is not examined.
  }
}

void DispSetProperty(IDispatch* object, const std::string& name, const Variant& value) {
  DISPID dispid;
  if (LookUp(object, name, dispid)) DispPutByID(object, dispid, value);
}

namespace {

HRESULT InvokeByName(IDispatch* object, const std::string& name, uint16_t flags, const std::vector<Variant>& args,
                     Variant* result) {
  // A null object or an unknown name raises EOleError before anything is invoked.
  if (!object) throw EOleError("Objektet mangler (" + name + ")");
  DISPID dispid;
  if (!LookUp(object, name, dispid)) throw EOleError("Unknown name: " + name);
  DispParams params = DispParams::FromSourceOrder(args);
  ExcepInfo info;
  HRESULT hr;
  try {
    // An EKorError from the object is rethrown as EOleError with the same message. A failing code
    // uses the object's own description from ExcepInfo when it gave one.
    hr = object->Invoke(dispid, LOCALE_USER_DEFAULT, flags, params, result, &info);
  } catch (const EKorError& e) {
    throw EOleError(e.Message());
  }
  if (!Succeeded(hr))
    throw EOleError(!info.description.empty() ? info.description : "Method '" + name + "' not supported by automation object");
  return hr;
}

struct OleClasses {
  std::mutex lock;
  std::map<std::string, TOleCreator> creators;  // by upper-case name
};

OleClasses& Classes() {
  static OleClasses classes;
  return classes;
}

}  // namespace

Variant DispCall(IDispatch* object, const std::string& name, const std::vector<Variant>& args) {
  Variant result;
  InvokeByName(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &result);
  Variant value;
  VarUnknownToDispatch(result, value);
  return value;
}

void DispPut(IDispatch* object, const std::string& name, const Variant& value) {
  InvokeByName(object, name, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

void RegisterOleClass(const std::string& progId, TOleCreator creator) {
  OleClasses& classes = Classes();
  std::lock_guard guard(classes.lock);
  // Keys are upper-cased, so lookups ignore case. Registering a name again replaces its creator.
  classes.creators[UpperCase1252(progId)] = std::move(creator);
}

Variant CreateOleObjectByProgId(const std::string& progId) {
  TOleCreator creator;
  {
    OleClasses& classes = Classes();
    std::lock_guard guard(classes.lock);
    auto it = classes.creators.find(UpperCase1252(progId));
    // The creator is copied out under the lock and called only after the lock is released. A
    // creator can therefore register or create classes itself without deadlocking on the
    // non-recursive mutex.
    if (it != classes.creators.end()) creator = it->second;
  }
  if (!creator) throw EOleError("Klassen er ikke registrert (class not registered), ProgID: \"" + progId + "\"");
  return creator();
}

void DispSetProperties(IDispatch* object, const std::vector<Variant>& pairs, Variant& result) {
  // Steps two items at a time and stops before an unpaired trailing name. For example, five items
  // set pairs 0-1 and 2-3 and ignore item 4. Names go through ToString, and unknown names are
  // skipped silently.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    Variant value;
    VarUnknownToDispatch(pairs[i + 1], value);
    DispSetProperty(object, pairs[i].ToString(), value);
  }
  result = Variant(object);
}

void VarGetMember(const Variant& v, const std::string& name, Variant& value) {
  if (v.IsCustom()) {
    if (TCustomVariantType* type = v.CustomType()) {
      Variant result;
      // A custom type answers the member as a method call with no arguments.
      type->DispInvoke(&result, v, TCustomVariantType::CallKind::Method, name, {});
      value = result;
      return;
    }
  }
  IDispatch* dispatch = v.ToDispatch();
  if (!dispatch) throw EVariantTypeCastError("Could not convert variant of type (Empty) into type (Dispatch)");
  // The value is read into a local first, so value may be the very variant v. Otherwise
  // DispGetProperty, which clears its output first, would clear v while its member is still being
  // read.
  Variant result;
  DispGetProperty(dispatch, name, result);
  value = result;
}

void VarGetPath(const Variant& v, const std::string& path, Variant& value) {
  Variant current = v;
  size_t start = 0;
  while (true) {
    // For "a.b.c", the loop reads "a" (start 0, dot 1), then "b" (start 2, dot 3), then "c" (start
    // 4, no dot). A part left empty, as in "a..b", is looked up as the empty name.
    const size_t dot = path.find('.', start);
    Variant next;
    VarGetMember(current, path.substr(start, dot == std::string::npos ? std::string::npos : dot - start), next);
    current = next;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  value = current;
}

}  // namespace kor
