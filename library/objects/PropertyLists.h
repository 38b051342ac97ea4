#pragma once
// Objects whose members are reached by name or index at run time: from the
// script host, from late-bound Variants and from code that only knows a
// member's name (the RTF readers, the PDF dictionaries).
//
//  TRefCountedObject        own reference count, also the dispatch count
//  TAbstractPropertyList    the member protocol, no storage
//  TNumerablePropertyList   members by index; a free name/value list
//  TCustomPublishedPropertyList  members are a target's published properties
//  TDispatchObjectNew       published members whose getters read call arguments
//  TListDispatch            free name/value members for scripts
//
// DISPID = member index + 1, so DISPID 0 (the default member) is never a member.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/core/KorError.h"
#include "library/objects/Published.h"
#include "library/objects/Variant.h"

namespace kor {

KOR_ERROR_CLASS(EAbstractError, EKorError);
KOR_ERROR_CLASS(EUnknownNameError, EKorError);
KOR_ERROR_CLASS(ERefCountError, EKorError);

// Destroying a counted object that still has references is a programming
// error: it is written to the log and stops debug builds, but never throws
// from a destructor. Tests replace the handler to observe it.
using RefCountErrorHandler = void (*)(const TObject& object, int32_t refCount);
RefCountErrorHandler SetRefCountErrorHandler(RefCountErrorHandler handler);

class TRefCountedObject : public TObject {
  KOR_CLASS(TRefCountedObject, TObject)
 public:
  TRefCountedObject() = default;
  TRefCountedObject(const TRefCountedObject&) = delete;
  TRefCountedObject& operator=(const TRefCountedObject&) = delete;
  ~TRefCountedObject() override;

  // −1 and no change for an object that is not counted (negative count).
  virtual int32_t AddRef();
  // Frees the object when the count reaches 0; returns the new count.
  virtual int32_t Release();
  int32_t RefCount() const { return refCount_.load(); }
  // Marks the object as not reference-counted.
  void SetNotCounted() { refCount_ = -1; }
  // Sets the count directly; for owners that hand a new child its one reference.
  void SetRefCount(int32_t count) { refCount_ = count; }
  // Frees an object that nobody holds; "Feil RefCount!!" when it is still
  // referenced, and the object stays alive.
  void Free();
  // Runs before the object is freed through Release or Free, while the
  // whole object still exists (owners release their children here).
  virtual void BeforeDestruction() {}

 private:
  std::atomic<int32_t> refCount_{0};
};

// Release that accepts nullptr (result 0).
int32_t ReleaseObject(TRefCountedObject* object);

// An owning reference: AddRef on taking, Release on letting go.
template <class T>
class TRef {
 public:
  TRef() = default;
  TRef(T* object) : object_(object) { if (object_) object_->AddRef(); }
  TRef(const TRef& other) : TRef(other.object_) {}
  TRef(TRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  TRef& operator=(TRef other) noexcept { std::swap(object_, other.object_); return *this; }
  ~TRef() { if (object_) object_->Release(); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// Constructs a counted object and holds its first reference.
template <class T, class... Args>
TRef<T> MakeRef(Args&&... args) {
  return TRef<T>(Create<T>(std::forward<Args>(args)...));
}

struct TMemberInfo {
  TMemberKind Kind = TMemberKind::Unknown;
  const TClassInfo* MemberClass = nullptr;
};

class TAbstractPropertyList : public TRefCountedObject, public IDispatchEx {
  KOR_CLASS(TAbstractPropertyList, TRefCountedObject)
 public:
  int32_t AddRef() override { return TRefCountedObject::AddRef(); }
  int32_t Release() override { return TRefCountedObject::Release(); }

  // IDispatch, not virtual below this point.
  HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>& ids) final;
  HRESULT Invoke(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params, Variant* result,
                 ExcepInfo* excepInfo) final;

  virtual HRESULT GetTypeInfoCount(uint32_t& count);
  HRESULT DeleteMemberByName(const std::string& name, uint32_t flags) override;
  HRESULT DeleteMemberByDispID(DISPID dispid) override;
  HRESULT GetMemberProperties(DISPID dispid, uint32_t fetch, uint32_t& properties) override;
  HRESULT GetMemberName(DISPID dispid, std::string& name) override;
  HRESULT GetNextDispID(uint32_t flags, DISPID dispid, DISPID& next) override;
  HRESULT GetNameSpaceParent(IDispatch*& parent) override;

  virtual void GetProperty(const std::string& name, Variant& value) = 0;
  virtual void SetProperty(const std::string& name, const Variant& value) = 0;
  virtual bool CallMethod(Variant& result, const std::string& name, const std::vector<Variant>& args);
  // The object's text when its Variant is read as text.
  virtual std::string AsText();
};

class TNumerablePropertyList : public TAbstractPropertyList {
  KOR_CLASS(TNumerablePropertyList, TAbstractPropertyList)
 public:
  TNumerablePropertyList() = default;

  HRESULT GetDispID(const std::string& name, uint32_t flags, DISPID& dispid) override;
  HRESULT InvokeEx(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params, Variant* result,
                   ExcepInfo* excepInfo, IDispatch* caller) override;
  void GetProperty(const std::string& name, Variant& value) override;
  void SetProperty(const std::string& name, const Variant& value) override;
  bool CallMethod(Variant& result, const std::string& name, const std::vector<Variant>& args) override;

  // The typed writers of WriteAll; `writerArg` is passed through untouched.
  virtual void WriteText(void* writerArg, const std::string& name, const std::string& text);
  virtual void WriteValue(void* writerArg, const std::string& name, const Variant& value);
  virtual void WriteString(void* writerArg, const std::string& name, const std::string& text);
  virtual void WriteFloat(void* writerArg, const std::string& name, double value);
  virtual void WriteInteger(void* writerArg, const std::string& name, int32_t value);
  virtual void WriteInt64(void* writerArg, const std::string& name, int64_t value);
  virtual void WriteDateTime(void* writerArg, const std::string& name, double value);
  virtual void WriteBoolean(void* writerArg, const std::string& name, bool value);

  virtual int32_t Count();
  // Unknown names are added with an empty value here; descendants give −1.
  virtual int32_t IndexOfName(const std::string& name);
  virtual std::string NameOf(int32_t index);
  virtual void GetValue(int32_t index, Variant& value);
  virtual void SetValue(int32_t index, const Variant& value);
  virtual void CallIndex(int32_t index, const std::vector<Variant>& args, Variant& result);
  virtual TMemberInfo GetMemberKind(int32_t index);
  virtual void WriteAll(void* writerArg);

  int32_t AddValue(const std::string& name, const Variant& value);
  // Length of the value store, which grows in steps of five.
  size_t ValuesLength() const { return values_.size(); }

 protected:
  // IndexOfName, raising "Unknown name: %s" for −1.
  int32_t MemberIndex(const std::string& name);

 private:
  struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::map<std::string, int32_t, CaseLess> names_;
  std::vector<Variant> values_;
};

class TCustomPublishedPropertyList : public TNumerablePropertyList {
  KOR_CLASS(TCustomPublishedPropertyList, TNumerablePropertyList)
 public:
  // The list's own published properties are its members.
  TCustomPublishedPropertyList() = default;
  // Members are the published properties of `target` (not owned).
  explicit TCustomPublishedPropertyList(TObject* target) : target_(target) {}
  // ... followed by the members of `chained`.
  TCustomPublishedPropertyList(TObject* target, TNumerablePropertyList* chained)
      : target_(target), chained_(chained) {}

  // nullptr for a list over no object (no published members of its own).
  TObject* Target() { return target_; }
  const TPublishedInfo& Info();
  TNumerablePropertyList* Chained() const { return chained_; }
  void SetChained(TNumerablePropertyList* chained) { chained_ = chained; }
  // Arguments of the member call in progress; empty outside a call.
  const std::vector<Variant>& CallArgs() const { return callArgs_; }

  int32_t Count() override;
  int32_t IndexOfName(const std::string& name) override;
  std::string NameOf(int32_t index) override;
  void GetValue(int32_t index, Variant& value) override;
  void SetValue(int32_t index, const Variant& value) override;
  void CallIndex(int32_t index, const std::vector<Variant>& args, Variant& result) override;
  TMemberInfo GetMemberKind(int32_t index) override;

  // Assigns an object property so that it owns exactly one reference to its
  // object, whether or not the setter counts references itself.
  void SetObjectMember(const TPropInfoRec& rec, TRefCountedObject* object);
  // Whether member `index` is a published method (called, not read).
  bool IsCallableMember(int32_t index);

 private:
  TObject* target_ = this;
  TNumerablePropertyList* chained_ = nullptr;
  const TPublishedInfo* info_ = nullptr;
  std::vector<Variant> callArgs_;
};

// The failure of a dispatch call, returned to the caller as its code.
class EDispError : public EKorError {
 public:
  explicit EDispError(HRESULT code) : EKorError("Invoke error"), code_(code) {}
  HRESULT Code() const { return code_; }

 private:
  HRESULT code_;
};

// The arguments of the dispatch call in progress.
class TArgInfo {
 public:
  int32_t Count() const { return params_ ? params_->Count() : 0; }
  // Argument n in source order (0 = the first written); EDispError with
  // DISP_E_BADPARAMCOUNT beyond the passed arguments.
  void GetArgument(int32_t n, Variant& value) const;
  Variant Argument(int32_t n) const { Variant v; GetArgument(n, v); return v; }
  void Set(const DispParams* params) { params_ = params; }

 private:
  const DispParams* params_ = nullptr;
};

class TDispatchObjectNew : public TCustomPublishedPropertyList {
  KOR_CLASS(TDispatchObjectNew, TCustomPublishedPropertyList)
 public:
  TDispatchObjectNew() = default;
  HRESULT InvokeEx(DISPID dispid, uint32_t lcid, uint16_t flags, DispParams& params, Variant* result,
                   ExcepInfo* excepInfo, IDispatch* caller) override;
  TArgInfo& ArgInfo() { return argInfo_; }

 private:
  TArgInfo argInfo_;
};

class TListDispatch : public TNumerablePropertyList {
  KOR_CLASS(TListDispatch, TNumerablePropertyList)
};

// The registered Variant type of property-list objects.
class TKorVariantHandler : public TCustomVariantType {
 public:
  std::string CastToString(const Variant& v) const override;
  IDispatch* CastToDispatch(const Variant& v) const override;
  bool JoinsWithText() const override { return true; }
  bool DoFunction(Variant& result, const Variant& v, const std::string& name,
                  const std::vector<Variant>& args) const override;
  bool DoProcedure(const Variant& v, const std::string& name, const std::vector<Variant>& args) const override;
  bool GetProperty(Variant& result, const Variant& v, const std::string& name) const override;
  bool SetProperty(const Variant& v, const std::string& name, const Variant& value) const override;
};

const TKorVariantHandler& KorVariantHandler();
VarTypeCode PropertyListVarType();
bool VarIsPropertyList(const Variant& v);
// The property list a Variant holds (nullptr for an empty holder); the cast
// error for any other value.
TAbstractPropertyList* VarToPropertyList(const Variant& v);
void RefObjectToVariant(TRefCountedObject* object, Variant& v);
Variant RefObjectToVariant(TRefCountedObject* object);
// A copy of source; an object that answers IDispatch is held as that interface.
void VarUnknownToDispatch(const Variant& source, Variant& dest);

}  // namespace kor
