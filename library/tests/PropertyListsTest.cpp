/*
 * Tests the property-list and late-binding layer. TNumerablePropertyList keeps name/value pairs
 * that appear on first use. TCustomPublishedPropertyList exposes members registered with
 * KOR_PUBLISH by name and index. Dispatch helpers reach both through IDispatch-style calls and
 * dotted variant paths. TChild counts its live instances, so ownership through reference counts
 * can be checked. Dispatch ids are 1-based, while NameOf and published indexes are 0-based.
 */
#include "library/objects/PropertyLists.h"

#include <gtest/gtest.h>

#include "library/objects/Dispatch.h"

using namespace kor;

namespace {

const TEnumType kAlignment{"TAlignment", {"ql", "qc", "qr", "qj"}, 0};
// Set bits follow the ordinals of the alignment names, so [qc,qj] is 2 + 8 = 10.
const TSetType kStyles{"TStyles", &kAlignment};

enum class Align { Left, Center, Right, Justify };

class TChild : public TCustomPublishedPropertyList {
  KOR_CLASS(TChild, TCustomPublishedPropertyList)
 public:
  // Raised by each constructor and lowered by each destructor, so a test can tell when a child was
  // freed.
  static int alive;
  TChild() { ++alive; }
  ~TChild() override { --alive; }
  std::string name;
};
int TChild::alive = 0;

class TSample : public TCustomPublishedPropertyList {
  KOR_CLASS(TSample, TCustomPublishedPropertyList)
 public:
  // The reference the child property holds is released with the owner.
  ~TSample() override { ReleaseObject(child); }
  int32_t alpha = 0;
  int32_t beta = 0;
  int32_t gamma = 0;
  bool flag = false;
  double ratio = 0;
  std::string text;
  Variant any;
  Align align = Align::Left;
  uint32_t styles = 0;
  int64_t big = 0;
  TChild* child = nullptr;
  int32_t percent = 0;
  // Starts from a 32-bit zero and adds each call argument with VarAdd.
  Variant Sum() {
    Variant total(int32_t{0});
    for (const Variant& a : CallArgs()) total = VarAdd(total, a);
    return total;
  }
};

KOR_PUBLISH(TChild) { p.Property("Name", &TChild::name); }

KOR_PUBLISH(TSample) {
  p.Property("Alpha", &TSample::alpha);
  p.Property("Beta", &TSample::beta);
  p.Property("Gamma", &TSample::gamma);
  p.Property("Flag", &TSample::flag);
  p.Property("Ratio", &TSample::ratio);
  p.Property("Text", &TSample::text);
  p.Property("Any", &TSample::any);
  p.Enumeration("Align", &TSample::align, kAlignment);
  p.Set("Styles", &TSample::styles, kStyles);
  p.Property("Big", &TSample::big);
  p.Property("Child", &TSample::child);
  // Set values are clamped to 0..100.
  p.Property("Percent", &TSample::percent).Bounds(0, 100);
  // An event member reads back as its type name.
  p.Event("OnChange", "TNotifyEvent");
  p.Method("Sum", &TSample::Sum);
}

// Writes every member as "name=text;".
class TRecorder : public TNumerablePropertyList {
 public:
  std::string written;
  void WriteText(void*, const std::string& name, const std::string& text) override {
    written += name + "=" + text + ";";
  }
};

}  // namespace

TEST(TNumerablePropertyList, NamesAreAddedOnFirstUse) {
  TNumerablePropertyList list;
  EXPECT_EQ(list.Count(), 0);
  Variant v;
  // Reading an unknown name adds it with an empty value.
  list.GetProperty("Foo", v);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(list.Count(), 1);
  DISPID id = 0;
  // Lookups ignore case, so "foo" finds id 1.
  list.GetDispID("Foo", 0, id);
  EXPECT_EQ(id, 1);
  list.GetDispID("Bar", 0, id);
  EXPECT_EQ(id, 2);
  list.GetDispID("foo", 0, id);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(list.NameOf(1), "Bar");
  EXPECT_EQ(list.NameOf(7), "");
}

TEST(TNumerablePropertyList, ValuesGrowInStepsOfFive) {
  TNumerablePropertyList list;
  // Room grows five at a time, so the sixth value raises it from 5 to 10.
  const size_t expected[] = {5, 5, 5, 5, 5, 10};
  for (int i = 0; i < 6; ++i) {
    list.AddValue("n" + std::to_string(i), Variant(int32_t{i}));
    EXPECT_EQ(list.ValuesLength(), expected[i]) << i;
  }
}

TEST(TNumerablePropertyList, InvokeExReadsWritesAndRefusesCalls) {
  TListDispatch list;
  list.AddValue("A", Variant("x"));
  DispParams none;
  Variant result;
  // METHOD|PROPERTYGET reads the value and never calls.
  EXPECT_EQ(list.InvokeEx(1, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "x");
  DispParams put;
  put.args.push_back(Variant(int32_t{5}));
  list.InvokeEx(1, 0, DISPATCH_PROPERTYPUT, put, &result, nullptr, nullptr);
  EXPECT_TRUE(result.IsEmpty());
  list.GetProperty("a", result);
  EXPECT_EQ(result.ToInt32(), 5);
  EXPECT_THROW(list.InvokeEx(1, 0, DISPATCH_METHOD, none, &result, nullptr, nullptr), EAbstractError);
}

TEST(TNumerablePropertyList, WriteAllUsesTheTypedWriters) {
  TRecorder list;
  list.AddValue("A", Variant(int32_t{1}));
  list.AddValue("B", Variant("x"));
  list.AddValue("C", Variant(true));
  list.AddValue("D", Variant(0.5));
  list.AddValue("E", Variant::FromDate(36526.5));
  list.WriteAll(nullptr);
  // Each type goes through its own writer: booleans as True, decimals with a comma, dates as
  // day.month.year with time.
  EXPECT_EQ(list.written, "A=1;B=x;C=True;D=0,5;E=01.01.2000 12:00:00;");
}

TEST(TPublishedInfo, LookupIsCaseInsensitiveAndExact) {
  TSample s;
  const TPublishedInfo& info = s.Info();
  EXPECT_EQ(&info, &PublishedInfoOf(&s));  // cached per class
  EXPECT_EQ(info.IndexOf("beta"), 1);
  // Names must match in full, since prefixes and longer names are not found.
  EXPECT_EQ(info.IndexOf("Bet"), -1);
  EXPECT_EQ(info.IndexOf("Betas"), -1);
  EXPECT_EQ(info.IndexOf("GAMMA"), 2);
  EXPECT_EQ(PublishedInfoOf(nullptr).PropCount(), 0);
  EXPECT_EQ(s.IndexOfName("nothing"), -1);
  Variant v;
  // Unlike a numerable list, a published list throws on an unknown name instead of adding it.
  EXPECT_THROW(s.GetProperty("nothing", v), EUnknownNameError);
  std::vector<DISPID> ids;
  EXPECT_THROW(s.GetIDsOfNames({"nothing", "Alpha"}, ids), EUnknownNameError);
}

// Values are converted to the member's type on set. Text is parsed, then clamped; fractions are
// truncated, then clamped. Enumerations take names in any case and clamp numbers. Sets take a
// bracketed name list. A value too large for the 64-bit member saturates.
TEST(TPublishedInfo, SettingConvertsTruncatesAndClamps) {
  TSample s;
  struct Case {
    const char* member;
    Variant value;
    const char* read;
  } cases[] = {
      {"Percent", Variant("250,7"), "100"},
      {"Percent", Variant(-3.9), "0"},
      {"Alpha", Variant(7.9), "7"},
      {"Flag", Variant("True"), "True"},
      {"Flag", Variant(int32_t{5}), "True"},
      {"Flag", Variant(false), "False"},
      {"Align", Variant("QR"), "2"},
      {"Align", Variant(int32_t{9}), "3"},
      {"Styles", Variant("[qc,qj]"), "10"},
      {"Styles", Variant(int32_t{1}), "1"},
      {"Ratio", Variant("0,25"), "0,25"},
      {"Text", Variant(int32_t{12}), "12"},
      {"Big", Variant(1e30), "9223372036854775807"},
      {"OnChange", Variant(), "TNotifyEvent"},
  };
  for (const Case& c : cases) {
    if (std::string(c.member) != "OnChange") s.SetProperty(c.member, c.value);
    Variant v;
    s.GetProperty(c.member, v);
    EXPECT_EQ(v.ToString(), c.read) << c.member << " " << c.read;
  }
  EXPECT_THROW(s.SetProperty("Align", Variant("qx")), EPropertyConvertError);
  // Justify was left by the earlier case that clamped 9 to 3.
  EXPECT_EQ(s.align, Align::Justify);  // unchanged by the failed set
  EXPECT_THROW(s.SetProperty("Styles", Variant("[qc,nope]")), EPropertyConvertError);
}

// The member holds one reference, and each variant read out holds another. Replacing or clearing
// the member releases its reference, which frees an object nobody else holds.
TEST(TCustomPublishedPropertyList, ObjectMembersOwnOneReference) {
  TChild::alive = 0;
  {
    TSample s;
    TChild* first = Create<TChild>();
    s.SetProperty("Child", RefObjectToVariant(first));
    EXPECT_EQ(first->RefCount(), 1);
    Variant v;
    s.GetProperty("Child", v);
    EXPECT_EQ(first->RefCount(), 2);
    v.Clear();
    TChild* second = Create<TChild>();
    s.SetProperty("Child", RefObjectToVariant(second));
    EXPECT_EQ(TChild::alive, 1);  // the first one was released once and freed
    s.SetProperty("Child", Variant());
    EXPECT_EQ(s.child, nullptr);
    EXPECT_EQ(TChild::alive, 0);
    // A non-object value is refused with EVariantTypeCastError.
    EXPECT_THROW(s.SetProperty("Child", Variant("text")), EVariantTypeCastError);
    EXPECT_EQ(s.GetMemberKind(s.IndexOfName("Child")).MemberClass, &TChild::StaticClass());
  }
  EXPECT_EQ(TChild::alive, 0);
}

TEST(TCustomPublishedPropertyList, ChainedMembersFollowThePublishedOnes) {
  TNumerablePropertyList extra;
  TChild target;
  // The wrapper publishes the target's one member and forwards unknown names to the chained list.
  TCustomPublishedPropertyList list(&target, &extra);
  EXPECT_EQ(list.Count(), 1);
  list.SetProperty("Name", Variant("n"));
  EXPECT_EQ(target.name, "n");
  // The chained list adds "Other" at the first index after the published members.
  EXPECT_EQ(list.IndexOfName("Other"), 1);  // the chained list adds it
  EXPECT_EQ(list.Count(), 2);
  list.SetValue(1, Variant(int32_t{4}));
  Variant v;
  extra.GetProperty("other", v);
  EXPECT_EQ(v.ToInt32(), 4);
  EXPECT_EQ(list.NameOf(1), "Other");
}

TEST(TCustomPublishedPropertyList, MethodsReadTheCallArguments) {
  TSample s;
  Variant result;
  EXPECT_TRUE(s.CallMethod(result, "Sum", {Variant(int32_t{2}), Variant(int32_t{3})}));
  EXPECT_EQ(result.ToInt32(), 5);
  // The arguments are only available during the call.
  EXPECT_TRUE(s.CallArgs().empty());
  TNumerablePropertyList plain;
  EXPECT_THROW(plain.CallMethod(result, "x", {}), EAbstractError);
}

namespace {
class TTextObject : public TDispatchObjectNew {
  KOR_CLASS(TTextObject, TDispatchObjectNew)
 public:
  Variant Second() { return ArgInfo().Argument(1); }
  Variant First() { return ArgInfo().Argument(0); }
};
KOR_PUBLISH(TTextObject) {
  p.Method("Second", &TTextObject::Second);
  p.Method("First", &TTextObject::First);
}
}  // namespace

TEST(TDispatchObjectNew, ArgumentsInSourceOrderAndBadCount) {
  TTextObject o;
  // Arguments are given in source order, so Argument(1) is "b".
  DispParams params = DispParams::FromSourceOrder({Variant("a"), Variant("b"), Variant("c")});
  Variant result;
  EXPECT_EQ(o.Invoke(1, 0, DISPATCH_METHOD, params, &result, nullptr), S_OK);
  EXPECT_EQ(result.ToString(), "b");
  DispParams none;
  // Id 2 is First, which reads an argument that does not exist, so Invoke reports a bad count
  // instead of throwing.
  EXPECT_EQ(o.Invoke(2, 0, DISPATCH_METHOD, none, &result, nullptr), DISP_E_BADPARAMCOUNT);
}

TEST(Dispatch, SetPropertiesAndPaths) {
  TRef<TListDispatch> data = MakeRef<TListDispatch>();
  Variant result;
  // Values are name/value pairs, and the result is the object itself.
  DispSetProperties(data.get(), {Variant("Colour"), Variant("blue"), Variant("Count"), Variant(int32_t{42})}, result);
  EXPECT_EQ(result.RawDispatch(), data.get());
  Variant v;
  DispGetProperty(data.get(), "Colour", v);
  EXPECT_EQ(v.ToString(), "blue");
  DispGetProperty(data.get(), "Count", v);
  EXPECT_EQ(v.ToInt32(), 42);
  // Reading an unknown name adds it, which is why the count is 3.
  DispGetProperty(data.get(), "Third", v);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(data->Count(), 3);

  TRef<TListDispatch> customer = MakeRef<TListDispatch>();
  customer->SetProperty("Name", Variant("Kari"));
  data->SetProperty("Customer", RefObjectToVariant(customer.get()));
  // A dotted path walks members from a counted variant or from a raw IDispatch alike.
  VarGetPath(RefObjectToVariant(data.get()), "Customer.Name", v);
  EXPECT_EQ(v.ToString(), "Kari");
  VarGetPath(Variant(static_cast<IDispatch*>(data.get())), "Customer.Name", v);
  EXPECT_EQ(v.ToString(), "Kari");
  EXPECT_THROW(VarGetMember(Variant(int32_t{1}), "x", v), EVariantTypeCastError);

  // A published list reports an unknown name as a failed lookup: nothing happens.
  TSample s;
  DispSetProperty(&s, "Nothing", Variant(int32_t{1}));
  DispGetProperty(&s, "Nothing", v);
  EXPECT_TRUE(v.IsEmpty());
}

namespace {
class TNamed : public TListDispatch {
 public:
  std::string AsText() override { return "abc"; }
};
}  // namespace

TEST(TKorVariantHandler, TextJoinsAndReferences) {
  TNamed* list = new TNamed;
  Variant v = RefObjectToVariant(list);
  EXPECT_TRUE(VarIsPropertyList(v));
  EXPECT_EQ(v.ToString(), "abc");
  // AsText supplies the text for ToString and for joining with text, while adding a number is
  // refused.
  EXPECT_EQ(VarAdd(v, Variant("x")).ToString(), "abcx");
  EXPECT_THROW(VarAdd(v, Variant(int32_t{1})), EVariantInvalidOpError);
  Variant w = v;
  // Copying the variant adds a reference, and clearing it releases one.
  EXPECT_EQ(list->RefCount(), 2);
  v.Clear();
  EXPECT_EQ(list->RefCount(), 1);
  EXPECT_EQ(w.ToDispatch(), static_cast<IDispatch*>(list));
  // Late-bound access goes to the list's members.
  Variant member;
  // Reading an unknown member adds the name to the list.
  VarGetMember(w, "Anything", member);
  EXPECT_TRUE(member.IsEmpty());
  EXPECT_EQ(list->Count(), 1);
}

namespace {
int refErrors = 0;
void CountRefError(const TObject&, int32_t) { ++refErrors; }
}  // namespace

TEST(TRefCountedObject, CountsAndRefusesToFreeHeldObjects) {
  TListDispatch* list = new TListDispatch;
  // A new object starts at 0. Free is refused while a reference is held, and the last Release
  // frees it.
  EXPECT_EQ(list->RefCount(), 0);
  EXPECT_EQ(list->AddRef(), 1);
  EXPECT_THROW(list->Free(), ERefCountError);
  EXPECT_EQ(list->Release(), 0);  // freed here
  EXPECT_EQ(ReleaseObject(nullptr), 0);

  TListDispatch fixed;
  fixed.SetNotCounted();
  // An uncounted object answers -1 and is never freed by Release.
  EXPECT_EQ(fixed.AddRef(), -1);
  EXPECT_EQ(fixed.Release(), -1);

  RefCountErrorHandler old = SetRefCountErrorHandler(&CountRefError);
  refErrors = 0;
  {
    // Destroying an object that still holds a reference calls the error handler once.
    TListDispatch held;
    held.AddRef();
  }
  EXPECT_EQ(refErrors, 1);
  // The old handler is put back so other tests see the default.
  SetRefCountErrorHandler(old);
}
