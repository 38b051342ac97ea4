/*
 * Tests TAutoInitObject and the helpers that work through published property info. Creating a
 * parent builds its published object child and applies each declared Default. ResetDefaults and
 * AssignFrom walk the published properties by name. TAttachedPropertyList exposes an attached
 * object's properties as its members, and VarSetMember sets a member on a dispatch or script
 * Variant. ReadStreamText and WriteStreamText move text between a string and a stream, and only a
 * UTF-16 mark changes what is read.
 */
#include "pdf/objects/AutoInitObjects.h"

#include <gtest/gtest.h>

#include "library/script/ScriptHost.h"

using namespace pagrin;
using kor::Variant;

namespace {

// The names stand for indices, so "qr" is 2, which FindEnumValue returns for "QR" further down.
const kor::TEnumType kAlign{"TAlign", {"ql", "qc", "qr", "qj"}, 0};

class TChildReader : public TAutoInitObject {
  KOR_CLASS(TChildReader, TAutoInitObject)
 public:
  // Counts the live children, so a test can see that a child is freed together with its parent.
  static int alive;
  TChildReader(kor::TObject* owner = nullptr) : TAutoInitObject(owner) { ++alive; }
  ~TChildReader() override { --alive; }
  int32_t width = 0;
  std::string label;
};
int TChildReader::alive = 0;

class TParentReader : public TAutoInitObject {
  KOR_CLASS(TParentReader, TAutoInitObject)
 public:
  TParentReader(kor::TObject* owner = nullptr) : TAutoInitObject(owner) {}
  int32_t margin = 0;
  int32_t plain = 0;
  std::string text;
  int align = 0;
  bool flag = false;
  // Counts calls to SetStrict, so the test can see that Default(1) is applied exactly once at
  // creation.
  int flagWrites = 0;
  TChildReader* child = nullptr;
  void SetStrict(bool v) {
    flag = v;
    ++flagWrites;
  }
};

KOR_PUBLISH(TChildReader) {
  // The defaults 100 and 720 are what creation applies and ResetDefaults restores; Label and Plain
  // have none and go back to empty and 0.
  p.Property("Width", &TChildReader::width).Default(100);
  p.Property("Label", &TChildReader::label);
}
KOR_PUBLISH(TParentReader) {
  p.Property("Margin", &TParentReader::margin).Default(720);
  p.Property("Plain", &TParentReader::plain);
  p.Property("Text", &TParentReader::text);
  p.Enumeration("Align", &TParentReader::align, kAlign);
  // A write-only property set through its setter, so its default is applied by calling
  // SetStrict(true).
  p.WriteOnly("Strict", &TParentReader::SetStrict).Default(1);
  p.Property("Child", &TParentReader::child);
}

}  // namespace

TEST(TAutoInitObject, BuildsChildrenAndDefaultsAndFreesThemWhole) {
  TChildReader::alive = 0;
  TParentReader* parent = kor::Create<TParentReader>();
  ASSERT_NE(parent->child, nullptr);
  EXPECT_EQ(parent->child->Owner(), parent);
  EXPECT_EQ(parent->child->RefCount(), 1);
  EXPECT_EQ(parent->child->width, 100);
  EXPECT_EQ(parent->margin, 720);
  EXPECT_TRUE(parent->flag);
  EXPECT_EQ(parent->flagWrites, 1);
  EXPECT_EQ(TChildReader::alive, 1);
  // AddRef then Release takes the count back down and frees the parent; alive dropping to 0 shows
  // that the owned child went with it.
  parent->AddRef();
  parent->Release();
  EXPECT_EQ(TChildReader::alive, 0);
}

TEST(TAutoInitObject, ResetDefaultsAndAssignFrom) {
  kor::TRef<TParentReader> a = kor::MakeRef<TParentReader>();
  kor::TRef<TParentReader> b = kor::MakeRef<TParentReader>();
  a->margin = 5;
  a->plain = 7;
  a->text = "x";
  a->child->width = 3;
  // Resets the parent's own fields and also recurses into the child, whose width returns from 3 to
  // 100.
  a->ResetDefaults();
  EXPECT_EQ(a->margin, 720);
  EXPECT_EQ(a->plain, 0);
  EXPECT_EQ(a->text, "");
  EXPECT_EQ(a->child->width, 100);

  a->margin = 11;
  a->align = 2;
  a->child->label = "inner";
  // Copies by property name, which includes the child's Label.
  b->AssignFrom(*a);
  EXPECT_EQ(b->margin, 11);
  EXPECT_EQ(b->align, 2);
  EXPECT_EQ(b->child->label, "inner");

  // A source of another class copies what it has and leaves the rest.
  kor::TRef<TChildReader> other = kor::MakeRef<TChildReader>();
  other->width = 1;
  other->label = "y";
  kor::TRef<TChildReader> target = kor::MakeRef<TChildReader>();
  target->AssignFrom(*other);
  EXPECT_EQ(target->label, "y");
  b->AssignFrom(*other);  // no common names: nothing changes
  EXPECT_EQ(b->margin, 11);
}

TEST(PublishedHelpers, EnumValuesDefaultsAndByName) {
  kor::TRef<TParentReader> r = kor::MakeRef<TParentReader>();
  const kor::TPublishedInfo& info = r->Info();
  const kor::TPropInfoRec* rec = nullptr;
  EXPECT_EQ(FindEnumValue(info, "QR", rec), 2);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Name, "Align");
  EXPECT_EQ(FindEnumValue(info, "true", rec), -1);  // Booleans are skipped
  EXPECT_EQ(rec, nullptr);
  // The lowercase "margin" finds "Margin", so lookups by name ignore case, as "TEXT" does below.
  const kor::TPropInfoRec& margin = *info.FindPropInfo("margin");
  EXPECT_TRUE(IsDefaultValue(*r, margin));
  r->margin = 1;
  EXPECT_FALSE(IsDefaultValue(*r, margin));
  EXPECT_TRUE(IsBooleanProp(*info.FindPropInfo("Strict")));
  SetStrValue(*r, *info.FindPropInfo("Text"), "abc");
  Variant v;
  GetPropValueByName(info, *r, "TEXT", v);
  EXPECT_EQ(v.ToString(), "abc");
}

TEST(TAttachedPropertyList, OwnThenAttachedThenExtraMembers) {
  TChildReader attached;
  TAttachedPropertyList list(&attached);
  // Two members: Width and Label of the attached object, in published order.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOfName("Label"), 1);
  list.SetProperty("Label", Variant("via list"));
  EXPECT_EQ(attached.label, "via list");
  EXPECT_EQ(list.IndexOfName("Extra1"), 2);  // a new empty extra member
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.NameOf(2), "Extra1");
}

TEST(VarSetMember, DispatchTargetsAndScripts) {
  kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
  // For a dispatch Variant, the member is set through the target's SetProperty.
  VarSetMember(Variant(static_cast<kor::IDispatch*>(data.get())), "A", Variant(int32_t{1}));
  Variant v;
  data->GetProperty("A", v);
  EXPECT_EQ(v.ToInt32(), 1);

  Variant script;
  // The script gets a Data member, so JScript can read Data.A.
  kor::ScriptCreate(script);
  VarSetMember(script, "Data", Variant(static_cast<kor::IDispatch*>(data.get())));
  kor::ScriptEvaluate(script, "Data.A + 1", "JScript", v);
  EXPECT_EQ(v.ToInt32(), 2);
  VarSetMember(Variant(int32_t{3}), "A", Variant(int32_t{9}));  // left alone
}

TEST(StreamText, Utf16AndPositionRestored) {
  kor::MemoryStream plain("abc");
  // Reads from the start whatever the position, then puts the position back at 2.
  plain.SetPosition(2);
  EXPECT_EQ(ReadStreamText(plain), "abc");
  EXPECT_EQ(plain.Position(), 2);
  // Eight bytes: the FF FE mark, then three little-endian code units. Each comes out as one byte,
  // so E5 stays a single byte.
  kor::MemoryStream wide(std::string("\xFF\xFE" "b\0\xE5\0" "d\0", 8));
  EXPECT_EQ(ReadStreamText(wide), "b\xE5" "d");
  kor::MemoryStream utf8("\xEF\xBB\xBFx");
  EXPECT_EQ(ReadStreamText(utf8), "\xEF\xBB\xBFx");  // only the UTF-16 mark is known
  kor::MemoryStream out;
  // Writing an empty string leaves the stream empty, so only "hi" is there.
  WriteStreamText(out, "");
  WriteStreamText(out, "hi");
  EXPECT_EQ(out.Data(), "hi");
}
