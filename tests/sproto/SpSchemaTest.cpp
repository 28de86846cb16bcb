// The schema language: spacing rules, name resolution, the compiled form and every error.
#include <gtest/gtest.h>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpSchema.h"
#include "tests/sproto/SpTestUtil.h"

using engine::SpFieldType;
using engine::SpSchema;
using sptest::Bytes;
using sptest::Hex;
using sptest::Norm;

namespace {

// Checks the schema language from text to lookup tables and to the binary bundle and back. Parse
// turns text into types and protocols or throws an error with a message and a line, while
// FromBundle rebuilds a schema from ToBundle's bytes and returns null when it refuses them. The
// first tests pin bundle bytes, the middle ones pin name resolution, spacing and error texts, and
// the last ones cover limits and damaged bundles. Types refer to each other by pointer in memory
// but by list index in the bundle.
TEST(SpSchema, CompiledFormMatchesTheReferenceBytes) {
  struct Case {
    const char* schema;
    const char* bundle;
  } cases[] = {
      {".P { a 0 : integer  b 2 : *string }",
       "01 00 00 00 3b 00 00 00 37 00 00 00 02 00 00 00 00 00 01 00 00 00 50 28 00 00 00 0f 00 00 00 04 00 00 00 02 00 "
       "01 00 02 00 01 00 00 00 61 11 00 00 00 05 00 00 00 06 00 01 00 06 00 04 00 01 00 00 00 62"},
      {".A {}\nx 1 {request A response nil}\ny 2 {}\nz 3 {response A}\nw 4 {request A}",
       "02 00 00 00 00 00 0d 00 00 00 09 00 00 00 01 00 00 00 01 00 00 00 41 48 00 00 00 "
       "11 00 00 00 05 00 00 00 04 00 02 00 01 00 04 00 01 00 00 00 78 "
       "0b 00 00 00 02 00 00 00 06 00 01 00 00 00 79 "
       "0f 00 00 00 04 00 00 00 08 00 01 00 02 00 01 00 00 00 7a "
       "0d 00 00 00 03 00 00 00 0a 00 02 00 01 00 00 00 77"},
      {"", "00 00"},
  };
  for (const auto& c : cases) {
    auto s = SpSchema::Parse(c.schema);
    std::string bundle = s->ToBundle();
    // Bundles use the same slots as messages: (value + 1) * 2 inline, 00 for data that follows,
    // and an odd number to skip tags. Field b has slots 00 06 01 06 04: name in the data, builtin
    // 2, no struct index, tag 2, array flag 1. Protocol x has 00 04 02 01 04: name, tag 1, request
    // type 0, no response type, and a confirm flag of 1 for response nil.
    EXPECT_EQ(Hex(bundle), Norm(c.bundle)) << c.schema;
    auto loaded = SpSchema::FromBundle(bundle);
    ASSERT_NE(loaded, nullptr) << c.schema;
    // Encoding the loaded schema again must give identical bytes, so loading loses nothing and
    // keeps the order.
    EXPECT_EQ(loaded->ToBundle(), bundle);
    EXPECT_EQ(loaded->Dump(), s->Dump());
  }
}

TEST(SpSchema, MapAndKeyFieldRecords) {
  auto s = SpSchema::Parse(".K { k 0 : integer  v 1 : string }\n.R { m 0 : *K()  n 1 : *K(v) }");
  std::string bundle = Hex(s->ToBundle());
  // The slots for m read: name, builtin skipped, struct index 0, tag 0, array 1, key 0, map 1.
  // Searching the hex text for one record avoids pinning the whole bundle.
  EXPECT_NE(bundle.find(Norm("07 00 00 00 01 00 02 00 02 00 04 00 02 00 04 00 01 00 00 00 6d")), std::string::npos);
  // Field n has one slot fewer, since *K(v) names a key but sets no map flag; its key slot 04 is
  // 1, the tag of v.
  EXPECT_NE(bundle.find(Norm("06 00 00 00 01 00 02 00 04 00 04 00 04 00 01 00 00 00 6e")), std::string::npos);
  const auto* r = s->GetType("R");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->fields[0].map);
  EXPECT_EQ(r->fields[0].key, 0);
  EXPECT_FALSE(r->fields[1].map);
  EXPECT_EQ(r->fields[1].key, 1);
}

TEST(SpSchema, ParsesTypesProtocolsAndNesting) {
  auto s = SpSchema::Parse(R"(
    # a comment
    .Outer {
      .Inner { v 0 : integer }
      x 1 : Inner          # resolved as Outer.Inner
      y 0 : *Outer.Inner
      z 3 : integer(2)
      bin 4 : binary
      self 5 : *Outer
    }
    .Inner { w 0 : string }
    foobar 7 {
      request { .Item { id 0 : integer } items 0 : *Item  one 1 : Inner }
      response Outer
    }
    ping 2 { request nil response nil }
    notify 3 { request Outer.Inner }
  )");
  const auto* outer = s->GetType("Outer");
  ASSERT_NE(outer, nullptr);
  ASSERT_EQ(outer->fields.size(), 5u);
  // In the source x comes before y, but y has the lower tag.
  EXPECT_EQ(outer->fields[0].name, "y");  // sorted by tag
  EXPECT_TRUE(outer->fields[0].array);
  EXPECT_EQ(outer->fields[0].st, s->GetType("Outer.Inner"));
  EXPECT_EQ(outer->FieldByName("x")->st, s->GetType("Outer.Inner"));
  // integer(2) keeps two decimals, so the multiplier is 10 * 10 = 100.
  EXPECT_EQ(outer->FieldByTag(3)->multiplier, 100);
  EXPECT_TRUE(outer->FieldByTag(4)->binary);
  // There is no separate binary type: binary is a string with a flag set.
  EXPECT_EQ(outer->FieldByTag(4)->type, SpFieldType::String);
  // A type may refer to itself, so its name must resolve while its own fields are being read or
  // later.
  EXPECT_EQ(outer->FieldByTag(5)->st, outer);
  // Tag 2 is a gap between 1 and 3, and a lookup there must give null rather than a neighbouring
  // field.
  EXPECT_EQ(outer->FieldByTag(2), nullptr);

  const auto* req = s->GetType("foobar.request");
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(req->FieldByName("items")->st, s->GetType("foobar.request.Item"));
  // Neither foobar.request nor foobar holds an Inner, so the search ends at the top-level one;
  // Outer.Inner is not in scope here.
  EXPECT_EQ(req->FieldByName("one")->st, s->GetType("Inner"));  // falls back to the top level

  const auto* p = s->GetProtocol("foobar");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->tag, 7);
  EXPECT_EQ(p->request, req);
  EXPECT_EQ(p->response, outer);
  EXPECT_EQ(s->GetProtocol(7), p);
  const auto* ping = s->GetProtocol(2);
  EXPECT_EQ(ping->request, nullptr);
  // With response nil there is no response type, yet an answer is still expected; confirm records
  // this, and HasResponse must take it into account. The protocol notify has no response clause at
  // all, so it reports false.
  EXPECT_TRUE(ping->confirm);
  EXPECT_TRUE(ping->HasResponse());
  EXPECT_FALSE(s->GetProtocol("notify")->HasResponse());
  EXPECT_EQ(s->GetProtocol(99), nullptr);
  // Protocols sorted by tag, types by name.
  EXPECT_EQ(s->Protocols().front().name, "ping");
  // The strict comparison also rules out two types with the same name.
  for (size_t i = 1; i < s->Types().size(); ++i) EXPECT_LT(s->Types()[i - 1]->name, s->Types()[i]->name);
}

TEST(SpSchema, BuiltinsWinAndTypesAndProtocolsHaveSeparateNames) {
  auto s = SpSchema::Parse(".integer { a 0 : string }\n.T { n 0 : integer }\n.x {}\nx 1 {}\n");
  // The declared .integer type does not shadow the builtin, so n stays a plain number.
  EXPECT_EQ(s->GetType("T")->fields[0].type, SpFieldType::Integer);
  EXPECT_NE(s->GetType("x"), nullptr);
  EXPECT_NE(s->GetProtocol("x"), nullptr);
}

TEST(SpSchema, SpacingRules) {
  // Braces and colons need no spaces around them, as the first entry shows, but a name and its tag
  // do, and so do neighbouring items.
  const char* good[] = {
      ".A{a 0:integer}",
      ".A { a 0 : integer b 1 : string }",
      ".A {\r\n a 0 : integer\r\n}",
      ".K { k 0 : integer v 1 : integer }\n.A { m 0 : *K( ) }",  // spaces inside parentheses
      ".A { k 0 : integer v 1 : integer }\n.B { m 0 : *A( k ) }",
      ".A { a 00012 : integer }",
      "p 1 { request { x 0 : integer } }",
      ".A { k 0 : integer  v 1 : integer }  .B { s 0 : A(k) }",  // a key on a non-array is ignored
  };
  for (const char* text : good) EXPECT_NO_THROW(SpSchema::Parse(text)) << text;
  const char* bad[] = {
      ".A { a0 : integer }",          // no space between name and tag
      ".A { a 0 : * integer }",       // '*' must touch the type
      ".A { a 0 : integer (2) }",     // '(' must touch the type
      ".A.B {}",                      // typedef names are single words
      "p 1 { request{ x 0 : integer } }",  // whitespace after 'request'
      ".A { a 0 : integer b 1 : integer",  // unterminated
      ".A { a -1 : integer }",        // negative tag
      ".A { a 0 : integerb 1 : integer }",
      ".A { a 0 : integer }}",
      "p1 {}",
      "p 1 { reply A }",
      ".A { a 0 : integer }x 1 {}",   // items need whitespace between them
      "$",
  };
  for (const char* text : bad) {
    try {
      SpSchema::Parse(text);
      // A non-fatal failure, so the remaining texts are still tried.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const engine::SpSchemaError& e) {
      // Message gives the bare text; the source name and line appear only in what().
      EXPECT_EQ(e.Message(), "syntax error") << text;
    }
  }
}

TEST(SpSchema, ErrorsNameTheProblemAndTheLine) {
  struct Case {
    const char* schema;
    const char* message;
    int line;
  } cases[] = {
      {".A {\n a 0 : integer\n }\n.B {\n x 0 : integer\n x$ 1 : integer }", "syntax error", 6},
      {".A {\n a 0 : integer\n a 1 : string\n}", "redefine a in type A", 3},
      {".A {\n a 0 : integer\n b 0 : string\n}", "redefine tag 0 in type A", 3},
      {".A {}\n.A {}", "redefined A", 2},
      {".A { .B {} }\n.A.B {}", "syntax error", 2},
      {".A {\n .B {}\n .B {}\n}", "redefined A.B", 3},
      {"p 1 {\n request { }\n request { }\n}", "redefine request in protocol p", 3},
      {"p 1 {}\nq 1 {}", "redefined protocol tag 1 at q", 2},
      {"p 1 {}\np 2 {}", "redefined p", 2},
      {".A {\n a 0 : Missing\n}", "Undefined type Missing in type A", 2},
      {".A { .B {} }\np 1 {\n request B\n}", "Undefined request type B in protocol p", 3},
      {"p 1 {\n response Nope\n}", "Undefined response type Nope in protocol p", 2},
      {".K { a 0 : integer }\n.M {\n m 0 : *K()\n}", "Invalid map definition: m, must only have two fields", 3},
      {".K { a 0 : *integer  b 1 : string }\n.M { m 0 : *K() }", "Invalid map index :a", 2},
      {".K { a 0 : integer }\n.M { m 0 : *K(zz) }", "Invalid map index :zz", 2},
      {".K { a 0 : K  b 1 : integer }\n.M { m 0 : *K(a) }", "Invalid map index :a", 2},
      {".M { m 0 : *string(k) }", "Invalid map index :k", 1},
      {".A { a 32767 : integer }", "tag 32767 of a is too large (at most 32766)", 1},
      {".A { a 0 : integer(10) }", "Invalid decimal 10 on field a in type A (at most 9)", 1},
      {".A { a 0 : string(2) }", "Invalid decimal 2 on string field a in type A", 1},
  };
  // The expected line is where the offending item stands: for a duplicate that is the second
  // declaration, and for an undefined type the line that uses it. B nested in A is undefined from
  // p because nested names are visible only from inside or by their full name. One message,
  // "Invalid map index", covers a key that is an array, is missing, is a struct, or is asked of a
  // builtin element type.
  for (const auto& c : cases) {
    try {
      SpSchema::Parse(c.schema, "test.sproto");
      ADD_FAILURE() << "accepted: " << c.schema;
    } catch (const engine::SpSchemaError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.schema;
      EXPECT_EQ(e.Line(), c.line) << c.schema;
      EXPECT_NE(std::string(e.what()).find("[test.sproto] line (" + std::to_string(c.line) + ")"), std::string::npos)
          << e.what();
    }
  }
}

TEST(SpSchema, LargestTagAndProtocolsWithoutTypes) {
  // 32766 is the last tag whose slot value fits 16 bits: (32766 + 1) * 2 = 65534, while 32767
  // would give 65536.
  auto s = SpSchema::Parse(".A { a 32766 : integer }\n");
  EXPECT_EQ(s->GetType("A")->FieldByTag(32766)->name, "a");
  auto p = SpSchema::Parse("ping 1 {}\n");
  // A bundle without a type list must load, since protocols need not refer to any type.
  ASSERT_NE(SpSchema::FromBundle(p->ToBundle()), nullptr);
  EXPECT_EQ(SpSchema::FromBundle(p->ToBundle())->GetProtocol(1)->name, "ping");
}

TEST(SpSchema, MalformedBundlesAreRefused) {
  auto s = SpSchema::Parse(".A { a 0 : integer  n 1 : A }\np 1 { request A }");
  std::string bundle = s->ToBundle();
  ASSERT_NE(SpSchema::FromBundle(bundle), nullptr);
  EXPECT_EQ(SpSchema::FromBundle(""), nullptr);
  // Cutting three bytes off the end leaves the stored lengths promising more data than there is.
  EXPECT_EQ(SpSchema::FromBundle(bundle.substr(0, bundle.size() - 3)), nullptr);
  // A field record whose struct index points past the type list.
  auto bad = SpSchema::Parse(".A { a 0 : integer }");
  std::string b = bad->ToBundle();
  // buildin 5 instead of 0 (record value (5+1)*2 = 0x0c) is refused.
  std::string patched = b;
  // This is the start of the record for a: four slots, then name, builtin 0, a skip and tag 0. The
  // assertion guards the write below, which would otherwise index from npos.
  size_t at = patched.find(Bytes("04 00 00 00 02 00 01 00 02 00"));
  ASSERT_NE(at, std::string::npos);
  // Offset 4 passes the slot count and the name slot, two bytes each, and lands on the low byte of
  // the builtin slot. No length changes, so the refusal can only come from the value itself.
  patched[at + 4] = 0x0c;
  EXPECT_EQ(SpSchema::FromBundle(patched), nullptr);
}

}  // namespace
