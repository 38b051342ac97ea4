#pragma once
// Our dispatch interface, in place of COM's IDispatch and IDispatchEx: a
// member is found by name (DISPID) and then read, written or called with
// arguments. Result codes keep COM's values so they read the same in logs.
// Methods may raise EKorError; the helpers below treat that as a failure.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/core/KorError.h"
#include "library/objects/Variant.h"

namespace kor {

using HRESULT = int32_t;
using DISPID = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E);

inline constexpr uint16_t DISPATCH_METHOD = 1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 4;

inline constexpr uint32_t LOCALE_USER_DEFAULT = 1024;

inline bool Succeeded(HRESULT code) { return code >= 0; }

// Arguments of a call as COM passes them: the last argument first.
struct DispParams {
  std::vector<Variant> args;
  int32_t Count() const { return static_cast<int32_t>(args.size()); }
  // Builds the COM order from arguments in source order.
  static DispParams FromSourceOrder(const std::vector<Variant>& sourceOrder);
};

struct ExcepInfo {
  std::string source;
  std::string description;
  HRESULT scode = 0;
};

class IDispatch {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  // One DISPID per name; stops after the first unknown name.
  virtual HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>& ids) = 0;
  virtual HRESULT Invoke(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params,
                         Variant* result, ExcepInfo* excepInfo) = 0;

 protected:
  ~IDispatch() = default;
};

class IDispatchEx : public IDispatch {
 public:
  virtual HRESULT GetDispID(const std::string& name, uint32_t flags, DISPID& dispid) = 0;
  virtual HRESULT InvokeEx(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params,
                           Variant* result, ExcepInfo* excepInfo, IDispatch* caller) = 0;
  virtual HRESULT DeleteMemberByName(const std::string& name, uint32_t flags) = 0;
  virtual HRESULT DeleteMemberByDispID(DISPID dispid) = 0;
  virtual HRESULT GetMemberProperties(DISPID dispid, uint32_t fetch, uint32_t& properties) = 0;
  virtual HRESULT GetMemberName(DISPID dispid, std::string& name) = 0;
  virtual HRESULT GetNextDispID(uint32_t flags, DISPID dispid, DISPID& next) = 0;
  virtual HRESULT GetNameSpaceParent(IDispatch*& parent) = 0;

 protected:
  ~IDispatchEx() = default;
};

// Reads member `dispid` (method-or-get, no arguments); the code is not
// examined. An object result is given as its dispatch interface.
void DispGetByID(IDispatch* object, DISPID dispid, Variant& value);
// Empty value when the name is not a member.
void DispGetProperty(IDispatch* object, const std::string& name, Variant& value);
void DispPutByID(IDispatch* object, DISPID dispid, const Variant& value);
// Writes nothing when the name is not a member.
void DispSetProperty(IDispatch* object, const std::string& name, const Variant& value);
// pairs: name, value, name, value, ...; result receives the object.
void DispSetProperties(IDispatch* object, const std::vector<Variant>& pairs, Variant& result);

// A late-bound call that failed, with the object's own message.
KOR_ERROR_CLASS(EOleError, EKorError);

// Calls member `name` as a method (or an indexed property read) with the
// arguments in source order; EOleError when the name is unknown or the call
// fails. An object result is given as its dispatch interface.
Variant DispCall(IDispatch* object, const std::string& name, const std::vector<Variant>& args = {});
// Writes a property; EOleError when the name is unknown or the write fails.
void DispPut(IDispatch* object, const std::string& name, const Variant& value);

// Objects created by name ("ADODB.Connection"): the layers that stand in for
// such objects register a creator for each name.
using TOleCreator = std::function<Variant()>;
void RegisterOleClass(const std::string& progId, TOleCreator creator);
// A new object of a registered name (case-insensitive); EOleError
// "... , ProgID: \"name\"" for a name nobody registered.
Variant CreateOleObjectByProgId(const std::string& progId);

// A member of a value: through a custom type's late binding, else through
// its dispatch interface (the cast error when it has none).
void VarGetMember(const Variant& v, const std::string& name, Variant& value);
// "a.b.c": one VarGetMember per part, from the left.
void VarGetPath(const Variant& v, const std::string& path, Variant& value);

}  // namespace kor
