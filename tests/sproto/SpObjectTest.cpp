// The dynamic value tree: kinds, member and element access, deep copies and moves.
#include <gtest/gtest.h>

#include "engine/sproto/SpObject.h"

using engine::SpObject;

namespace {

TEST(SpObject, KindsAndReaders) {
  struct Case {
    SpObject v;
    SpObject::Kind kind;
    int64_t asInt;
    double asDouble;
    const char* asString;
  } cases[] = {
      {SpObject(), SpObject::Kind::Nil, 0, 0.0, ""},
      {SpObject(true), SpObject::Kind::Boolean, 1, 0.0, ""},
      {SpObject(int64_t(-5)), SpObject::Kind::Integer, -5, -5.0, ""},
      {SpObject(2.75), SpObject::Kind::Double, 2, 2.75, ""},
      {SpObject("text"), SpObject::Kind::String, 0, 0.0, "text"},
      {SpObject::NewTable(), SpObject::Kind::Table, 0, 0.0, ""},
      {SpObject::NewArray(), SpObject::Kind::Array, 0, 0.0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.GetKind(), c.kind);
    EXPECT_EQ(c.v.AsInteger(), c.asInt);
    EXPECT_DOUBLE_EQ(c.v.AsDouble(), c.asDouble);
    EXPECT_EQ(c.v.AsString(), c.asString);
    EXPECT_EQ(c.v.Size(), 0u);
  }
}

TEST(SpObject, TablesArraysCopiesAndMoves) {
  SpObject t;
  t["a"] = 1;
  t["b"]["inner"] = "x";  // nil members become tables on access
  t["list"].Push(SpObject("p"));
  t["list"].Push(SpObject(2.5));
  t["a"] = 2;  // replaces, keeps one member
  ASSERT_TRUE(t.IsTable());
  EXPECT_EQ(t.Size(), 3u);
  EXPECT_EQ(t.Find("a")->AsInteger(), 2);
  EXPECT_EQ(t.Find("b")->Find("inner")->AsString(), "x");
  EXPECT_EQ(t.Find("list")->Elements()[1].AsDouble(), 2.5);
  EXPECT_EQ(t.Find("missing"), nullptr);

  SpObject copy = t;  // deep
  copy["b"]["inner"] = "changed";
  copy.Find("list")->Elements()[0] = SpObject("q");
  EXPECT_EQ(t.Find("b")->Find("inner")->AsString(), "x");
  EXPECT_EQ(t.Find("list")->Elements()[0].AsString(), "p");
  EXPECT_FALSE(copy == t);
  copy = t;
  EXPECT_TRUE(copy == t);

  SpObject moved = std::move(copy);
  EXPECT_TRUE(moved == t);
  EXPECT_TRUE(copy.IsNil());  // NOLINT: a moved-from object reads as nil
  moved = SpObject(int64_t(7));  // a tree replaced by a scalar releases the tree
  EXPECT_EQ(moved.AsInteger(), 7);
  moved = moved;  // self-assignment keeps the value
  EXPECT_EQ(moved.AsInteger(), 7);

  EXPECT_TRUE(t.Remove("a"));
  EXPECT_FALSE(t.Remove("a"));
  EXPECT_EQ(t.Size(), 2u);
  size_t hint = 0;
  EXPECT_EQ(t.Find("list", hint), t.Find("list"));
  EXPECT_THROW(SpObject(1)["x"], std::logic_error);
  EXPECT_THROW(SpObject(1).Push(2), std::logic_error);
}

}  // namespace
