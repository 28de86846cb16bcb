// Wire conformance: every worked example of the sproto standard, byte for byte, plus round trips
// and the decoder's refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"
#include "tests/sproto/SpTestUtil.h"

using engine::SpObject;
using engine::SpSchema;
using sptest::Bytes;
using sptest::Hex;
using sptest::Norm;
using sptest::Obj;

namespace {

// The 2 in integer(2) is a count of decimals: a value such as 1.82 travels as the integer 182 and
// is divided by 100 when read.
const char kSchemaW[] = R"(
.Person { name 0 : string  age 1 : integer  marital 2 : boolean  children 3 : *Person }
.Data   { numbers 0 : *integer  bools 1 : *boolean  number 2 : integer  bignumber 3 : integer
          double 4 : double  doubles 5 : *double  fpn 6 : integer(2) }
)";

// The tag 1000 is there to force a long jump between tags. The fields declared with (name) and ()
// still take and give plain arrays on the wire, as the main_index and two_field_map rows show.
const char kSchemaX[] = R"(
.Person { name 0 : string  age 1 : integer  marital 2 : boolean  children 3 : *Person }
.Misc  { s 0 : string  b 1 : binary  strs 2 : *string  n 3 : Person
         far 1000 : integer  fpns 1001 : *integer(2) }
.Kv    { k 0 : string  v 1 : integer }
.Book  { byname 0 : *Person(name)  kv 1 : *Kv() }
.Empty {}
)";

// The schema is parsed on the first call and kept for the rest of the run. Going through a
// function means that the static table of cases below needs no parsed schema while it is being
// initialized.
const SpSchema& W() {
  static auto s = SpSchema::Parse(kSchemaW);
  return *s;
}
const SpSchema& X() {
  static auto s = SpSchema::Parse(kSchemaX);
  return *s;
}

// Order-insensitive comparison of tables (decoded members come in tag order).
bool Same(const SpObject& a, const SpObject& b) {
  if (a.IsTable() && b.IsTable()) {
    if (a.Size() != b.Size()) return false;
    // The sizes are already equal, so looking up the members of one side in the other is enough.
    for (const auto& m : a.Members()) {
      const SpObject* o = b.Find(m.key);
      if (!o || !Same(m.value, *o)) return false;
    }
    return true;
  }
  if (a.IsArray() && b.IsArray()) {
    if (a.Size() != b.Size()) return false;
    for (size_t i = 0; i < a.Size(); ++i)
      if (!Same(a.Elements()[i], b.Elements()[i])) return false;
    return true;
  }
  // The tolerance absorbs rounding in decimals, but the kinds must agree: integer 3 and double 3.0
  // count as different. That is why the integral_float row needs its own decoded value.
  if ((a.IsDouble() || a.IsInteger()) && (b.IsDouble() || b.IsInteger()))
    return std::fabs(a.AsDouble() - b.AsDouble()) < 1e-9 && a.IsDouble() == b.IsDouble();
  return a == b;
}

struct WireCase {
  const char* name;
  // A function pointer rather than a reference, so building a row doesn't parse anything.
  const SpSchema& (*schema)();
  const char* type;
  const char* value;  // JSON
  // A 16-bit record count, the 16-bit records, then chunks that start with a 32-bit length, all
  // low byte first. In person_alice, 03 00 counts three records; 00 00 sends the name to the
  // chunks; 1c 00 is 28, which stands for 28 / 2 - 1 = 13; and 02 00 stands for 0, or false. The
  // chunk holds length 5 and the letters of the name.
  const char* enc;
  // Eight bytes at a time become a mask byte, with bit i set when byte i isn't zero, followed by
  // the nonzero bytes. The first group of person_alice, 03 00 00 00 1c 00 02 00, has bytes 0, 4
  // and 6 set, so it packs to 51 03 1c 02. A group without zeros is written as ff, a count of
  // further raw groups, and its eight bytes, as in array_run_opened_by_full_group.
  const char* pack;  // "" when the standard gives no packed form
  const char* decoded = nullptr;  // JSON of the decoded value when it differs from `value`
};

// The rows sit on the edges of the format. 32766 is the largest inline integer, since (32766 + 1)
// * 2 = 65534 still fits 16 bits; 32767 and negative numbers move to a chunk of 4 or 8 bytes. An
// odd record skips tags: 0b 00 is 11, and (11 + 1) / 2 = 6 leads to fpn. Integer arrays start with
// an element width, and one wide element widens them all: [1,-1,4294967296] has length 0x19 = 25,
// one width byte plus three times 8.
const WireCase kWireCases[] = {
    {"person_alice", W, "Person", R"({"name":"Alice","age":13,"marital":false})",
     "03 00 00 00 1c 00 02 00 05 00 00 00 41 6c 69 63 65", "51 03 1c 02 f1 05 41 6c 69 63 01 65"},
    {"person_bob_children", W, "Person",
     R"({"name":"Bob","age":40,"children":[{"name":"Alice","age":13},{"name":"Carol","age":5}]})",
     "04 00 00 00 52 00 01 00 00 00 03 00 00 00 42 6f 62 26 00 00 00 0f 00 00 00 02 00 00 00 1c 00 05 00 00 00 41 6c "
     "69 63 65 0f 00 00 00 02 00 00 00 0c 00 05 00 00 00 43 61 72 6f 6c",
     "51 04 52 01 c4 03 42 6f 23 62 26 0f a2 02 1c 05 f8 41 6c 69 63 65 11 0f 02 c5 0c 05 43 61 07 72 6f 6c"},
    {"data_numbers", W, "Data", R"({"numbers":[1,2,3,4,5]})",
     "01 00 00 00 15 00 00 00 04 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00",
     "11 01 15 23 04 01 02 22 03 04 02 05"},
    {"data_big_numbers", W, "Data", R"({"numbers":[4294967297,4294967298,4294967299]})",
     "01 00 00 00 19 00 00 00 08 01 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 03 00 00 00 01 00 00 00",
     "11 01 19 23 08 01 01 22 02 01 22 03 01 00"},
    {"data_bools", W, "Data", R"({"bools":[false,true,false]})", "02 00 01 00 00 00 03 00 00 00 00 01 00",
     "45 02 01 03 08 01"},
    {"data_number_bignumber", W, "Data", R"({"number":100000,"bignumber":-10000000000})",
     "03 00 03 00 00 00 00 00 04 00 00 00 a0 86 01 00 08 00 00 00 00 1c f4 ab fd ff ff ff",
     "05 03 03 71 04 a0 86 01 e1 08 1c f4 ab 0f fd ff ff ff"},
    {"data_doubles", W, "Data", R"({"double":0.01171875,"doubles":[0.01171875,23.0,4.0]})",
     "03 00 07 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 88 3f 19 00 00 00 08 00 00 00 00 00 00 88 3f 00 00 00 00 "
     "00 00 37 40 00 00 00 00 00 00 10 40",
     "05 03 07 01 08 1c 88 3f 19 81 08 88 81 3f 37 81 40 10 01 40"},
    {"data_fpn", W, "Data", R"({"fpn":1.82})", "02 00 0b 00 6e 01", "35 02 0b 6e 01"},
    {"inline_zero", W, "Data", R"({"number":0})", "02 00 03 00 02 00", "15 02 03 02"},
    {"inline_max", W, "Data", R"({"number":32766})", "02 00 03 00 fe ff", "35 02 03 fe ff"},
    {"inline_max_plus_one", W, "Data", R"({"number":32767})", "02 00 03 00 00 00 04 00 00 00 ff 7f 00 00",
     "45 02 03 04 0c ff 7f"},
    {"minus_one", W, "Data", R"({"number":-1})", "02 00 03 00 00 00 04 00 00 00 ff ff ff ff",
     "45 02 03 04 3c ff ff ff ff"},
    {"int32_max", W, "Data", R"({"number":2147483647})", "02 00 03 00 00 00 04 00 00 00 ff ff ff 7f",
     "45 02 03 04 3c ff ff ff 7f"},
    {"int32_max_plus_one", W, "Data", R"({"number":2147483648})",
     "02 00 03 00 00 00 08 00 00 00 00 00 00 80 00 00 00 00", "45 02 03 08 20 80 00"},
    {"int32_min", W, "Data", R"({"number":-2147483648})", "02 00 03 00 00 00 04 00 00 00 00 00 00 80",
     "45 02 03 04 20 80"},
    {"int64_min", W, "Data", R"({"number":-9223372036854775808})",
     "02 00 03 00 00 00 08 00 00 00 00 00 00 00 00 00 00 80", ""},
    {"integral_float", W, "Data", R"({"number":3.0})", "02 00 03 00 08 00", "", R"({"number":3})"},
    {"width_promotion", W, "Data", R"({"numbers":[1,-1,4294967296]})",
     "01 00 00 00 19 00 00 00 08 01 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff 00 00 00 00 01 00 00 00",
     "11 01 19 03 08 01 fe ff ff ff ff ff ff ff 21 ff 01 00"},
    {"width_first_wide", W, "Data", R"({"numbers":[4294967296,1]})",
     "01 00 00 00 11 00 00 00 08 00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00", "11 01 11 21 08 01 02 01 00"},
    {"array_minus_one", W, "Data", R"({"numbers":[-1]})", "01 00 00 00 05 00 00 00 04 ff ff ff ff",
     "11 01 05 1f 04 ff ff ff ff"},
    {"array_run_opened_by_full_group", W, "Data", R"({"numbers":[-1,2147483647]})",
     "01 00 00 00 09 00 00 00 04 ff ff ff ff ff ff ff 7f", "11 01 09 ff 00 04 ff ff ff ff ff ff ff 01 7f"},
    {"empty_int_array", W, "Data", R"({"numbers":[]})", "01 00 00 00 00 00 00 00", "01 01"},
    {"empty_bool_array", W, "Data", R"({"bools":[]})", "02 00 01 00 00 00 00 00 00 00", "05 02 01 00"},
    {"empty_string", X, "Misc", R"({"s":""})", "01 00 00 00 00 00 00 00", "01 01"},
    {"string_array", X, "Misc", R"({"strs":["ABC","","def"]})",
     "02 00 03 00 00 00 12 00 00 00 03 00 00 00 41 42 43 00 00 00 00 03 00 00 00 64 65 66",
     "45 02 03 12 c4 03 41 42 21 43 03 0e 64 65 66"},
    {"nested_struct", X, "Misc", R"({"n":{"name":"A","age":1}})",
     "02 00 05 00 00 00 0b 00 00 00 02 00 00 00 04 00 01 00 00 00 41", "45 02 05 0b 44 02 04 11 01 41"},
    {"empty_element", W, "Person", R"({"children":[{}]})", "02 00 05 00 00 00 06 00 00 00 02 00 00 00 00 00",
     "45 02 05 06 04 02"},
    {"far_tag", X, "Misc", R"({"far":7})", "02 00 cf 07 10 00", "1d 02 cf 07 10"},
    {"far_tag_after_string", X, "Misc", R"({"s":"x","far":7})", "03 00 00 00 cd 07 10 00 01 00 00 00 78",
     "71 03 cd 07 10 11 01 78"},
    {"decimal_negative", W, "Data", R"({"fpn":-1.5})", "02 00 0b 00 00 00 04 00 00 00 6a ff ff ff",
     "45 02 0b 04 3c 6a ff ff ff"},
    {"decimal_rounded", W, "Data", R"({"fpn":3.14159})", "02 00 0b 00 76 02", "", R"({"fpn":3.14})"},
    {"decimal_array", X, "Misc", R"({"fpns":[1,2.5,-0.01]})",
     "02 00 d1 07 00 00 0d 00 00 00 04 64 00 00 00 fa 00 00 00 ff ff ff ff", "4d 02 d1 07 0d 8c 04 64 fa 78 ff ff ff ff",
     R"({"fpns":[1.0,2.5,-0.01]})"},
    {"main_index", X, "Book", R"({"byname":[{"name":"Zed","age":2}]})",
     "01 00 00 00 11 00 00 00 0d 00 00 00 02 00 00 00 06 00 03 00 00 00 5a 65 64",
     "11 01 11 11 0d 02 c5 06 03 5a 65 01 64"},
    {"two_field_map", X, "Book", R"({"kv":[{"k":"x","v":5}]})",
     "02 00 01 00 00 00 0f 00 00 00 0b 00 00 00 02 00 00 00 0c 00 01 00 00 00 78", "45 02 01 0f 44 0b 02 14 0c 01 01 78"},
    {"empty_type", X, "Empty", "{}", "00 00", "00"},
    {"all_nil", W, "Person", "{}", "00 00", "00"},
    {"marital_true", W, "Person", R"({"marital":true})", "02 00 03 00 04 00", "15 02 03 04"},
};

TEST(SpCodec, WorkedExamplesEncodePackAndDecode) {
  for (const WireCase& c : kWireCases) {
    SCOPED_TRACE(c.name);
    const engine::SpType* type = c.schema().GetType(c.type);
    // An assertion that ends the test, because the type is dereferenced right below.
    ASSERT_NE(type, nullptr);
    SpObject value = Obj(c.value);
    std::string enc = engine::SpEncode(*type, value);
    EXPECT_EQ(Hex(enc), Norm(c.enc));
    if (*c.pack) {
      EXPECT_EQ(Hex(engine::SpPack(enc)), Norm(c.pack));
      // Unpacking gives the encoding back, padded to whole groups.
      std::string unpacked = engine::SpUnpack(Bytes(c.pack));
      // The packed form doesn't record the original length, so unpacking may leave up to seven
      // extra zero bytes. Only the leading part is compared, and the size check keeps substr
      // meaningful.
      ASSERT_GE(unpacked.size(), enc.size());
      EXPECT_EQ(unpacked.substr(0, enc.size()), enc);
      EXPECT_EQ(unpacked.size() % 8, 0u);
      SpObject fromPacked;
      // The decoder returns the bytes it consumed, so the padding must not be counted.
      EXPECT_EQ(engine::SpDecode(*type, unpacked, fromPacked), enc.size());
    }
    SpObject decoded;
    EXPECT_EQ(engine::SpDecode(*type, enc, decoded), enc.size());
    SpObject expected = c.decoded ? Obj(c.decoded) : value;
    EXPECT_TRUE(Same(decoded, expected)) << decoded.Dump() << "\nexpected\n" << expected.Dump();
  }
}

TEST(SpCodec, DecimalsDecodeAsNumbers) {
  SpObject d;
  // The record 0b 00 jumps to tag 6, and 76 02 is 630, which gives 630 / 2 - 1 = 314 and, with two
  // decimals, 3.14.
  engine::SpDecode(*W().GetType("Data"), Bytes("02 00 0b 00 76 02"), d);
  ASSERT_TRUE(d.Find("fpn")->IsDouble());
  EXPECT_DOUBLE_EQ(d.Find("fpn")->AsDouble(), 3.14);
}

TEST(SpCodec, UnknownFieldsAreSkippedAndTrailingBytesIgnored) {
  auto wide = SpSchema::Parse(".A { a 0 : integer  x 1 : string  y 2 : integer  b 3 : integer  z 4 : *integer }");
  // The same type as an older peer might know it: only tags 0 and 3, with unknown fields before,
  // between and after them.
  auto narrow = SpSchema::Parse(".A { a 0 : integer  b 3 : integer }");
  std::string enc = engine::SpEncode(*wide->GetType("A"), Obj(R"({"a":1,"x":"hi","y":5,"b":2,"z":[1]})"));
  EXPECT_EQ(Hex(enc), Norm("05 00 04 00 00 00 0c 00 06 00 00 00 02 00 00 00 68 69 05 00 00 00 04 01 00 00 00"));
  SpObject out;
  // The chunks of x and z must be stepped over by their lengths and still counted: 2 bytes of
  // count, 10 of records, 4 + 2 for x and 4 + 5 for z make 27.
  EXPECT_EQ(engine::SpDecode(*narrow->GetType("A"), enc, out), 27u);
  EXPECT_TRUE(Same(out, Obj(R"({"a":1,"b":2})")));
  // Count and one record take 4 bytes, and the three bytes after them are no error. The output
  // object is reused, so b from the previous decode must be gone as well.
  EXPECT_EQ(engine::SpDecode(*narrow->GetType("A"), Bytes("01 00 04 00 ff ff ff"), out), 4u);
  EXPECT_TRUE(Same(out, Obj(R"({"a":1})")));
}

TEST(SpCodec, MalformedBytesAreRefused) {
  auto s = SpSchema::Parse(
      ".A { a 0 : integer  b 3 : integer }\n"
      ".S { s 0 : string  d 1 : double  f 2 : boolean  n 3 : A  i 4 : integer  arr 5 : *integer\n"
      "     strs 6 : *string  kids 7 : *A }");
  // The tags of S map to the records in the messages below: an odd record 2k - 1 at the start
  // skips k tags, so 05 leads to n (3), 09 to arr (5), 0b to strs (6) and 0d to kids (7).
  const engine::SpType& S = *s->GetType("S");
  const char* bad[] = {
      "01 00 04 00",                                      // inline on a string
      "02 00 01 00 04 00",                                // inline on a double
      "02 00 09 00 04 00",                                // inline on an array
      "02 00 03 00 00 00 01 00 00 00 01",                 // boolean in the data part
      "02 00 07 00 00 00 02 00 00 00 01 00",              // 2-byte integer
      "01 00 00 00 05 00 00 00 41 42",                    // truncated chunk
      "01",                                               // short header
      "03 00 00 00",                                      // records missing
      "01 00 00 00 05 00",                                // chunk length truncated
      "02 00 05 00 00 00 06 00 00 00 01 00 04 00 00 00",  // nested struct with leftover bytes
      "02 00 09 00 00 00 05 00 00 00 02 01 00 00 00",     // element width 2
      "02 00 09 00 00 00 04 00 00 00 04 01 00 00",        // elements not a multiple of the width
      "02 00 0b 00 00 00 06 00 00 00 05 00 00 00 41 42",  // string element overruns its array
      "02 00 0d 00 00 00 06 00 00 00 02 00 00 00 01 00",  // struct element chunk truncated
  };
  for (const char* hex : bad) {
    // A new object for each message, so that nothing from an earlier one can influence the result.
    SpObject out;
    EXPECT_THROW(engine::SpDecode(S, Bytes(hex), out), engine::SpError) << hex;
  }
  SpObject out;
  // An empty array has a chunk of length 0, without even the width byte, and must come out as an
  // array rather than as a missing field.
  EXPECT_NO_THROW(engine::SpDecode(S, Bytes("02 00 09 00 00 00 00 00 00 00"), out));
  ASSERT_NE(out.Find("arr"), nullptr);
  EXPECT_TRUE(out.Find("arr")->IsArray());
  EXPECT_EQ(out.Find("arr")->Size(), 0u);
  // 0c 00 stands for 12 / 2 - 1 = 5, and a boolean takes any such nonzero value as true.
  EXPECT_NO_THROW(engine::SpDecode(S, Bytes("02 00 03 00 0c 00"), out));
  EXPECT_EQ(*out.Find("f"), SpObject(true));
}

TEST(SpCodec, ValuesTheTypeCannotCarryAreRefused) {
  struct Case {
    const char* type;
    const char* value;
    // The number in brackets is 0 for a plain field and the position counted from 1 inside an
    // array, so numbers[2] names the second element.
    const char* message;  // part of the error text
  } cases[] = {
      {"Person", R"({"age":"old"})", "Person.age[0] is not an integer (Is a string)"},
      {"Person", R"({"age":1.5})", "Person.age[0] is not an integer (Is a number)"},
      {"Person", R"({"name":5})", "Person.name[0] is not a string (Is a integer)"},
      {"Person", R"({"marital":1})", "Person.marital[0] is not a boolean"},
      {"Person", R"({"children":{"a":1}})", "Person.children(1) should be an array"},
      {"Person", R"({"children":[1]})", "Person.children[1] is not a table"},
      {"Data", R"({"numbers":[1,"x"]})", "Data.numbers[2] is not an integer"},
      {"Data", R"({"bools":[true,0]})", "Data.bools[2] is not a boolean"},
      {"Data", R"({"double":"x"})", "Data.double[0] is not a number"},
  };
  for (const auto& c : cases) {
    // A marker value: the encoder must leave the caller's string alone when it throws, even if the
    // fault sits behind elements that were fine.
    std::string out = "keep";
    try {
      engine::SpEncode(*W().GetType(c.type), Obj(c.value), out);
      ADD_FAILURE() << c.value << " encoded";
    } catch (const engine::SpError& e) {
      // Looks for a part of the message, so a row may leave out the end of the text.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(out, "keep");  // nothing half-written is left behind
  }
}

TEST(SpCodec, NestingDepthIsLimited) {
  auto s = SpSchema::Parse(".N { n 0 : N  v 1 : integer }");
  const engine::SpType& N = *s->GetType("N");
  // Builds a chain of tables under n with v in the innermost one. Each round adds only to the
  // newest table, so the pointer stays valid while the chain grows.
  auto nest = [](int levels) {
    SpObject root = SpObject::NewTable();
    SpObject* cur = &root;
    for (int i = 0; i < levels; ++i) {
      (*cur)["n"] = SpObject::NewTable();
      cur = cur->Find("n");
    }
    (*cur)["v"] = 1;
    return root;
  };
  // Sixty levels must pass and seventy must fail; the test doesn't fix the exact limit, so it
  // needs another look if the limit changes.
  std::string ok = engine::SpEncode(N, nest(60));
  SpObject out;
  EXPECT_EQ(engine::SpDecode(N, ok, out), ok.size());
  EXPECT_THROW(engine::SpEncode(N, nest(70)), engine::SpError);
  // A hand-made deep message is refused by the decoder too: build it by wrapping chunks.
  std::string deep = Bytes("02 00 04 00");  // { v = 1 }
  for (int i = 0; i < 70; ++i) {
    // One record whose value 0 sends n to the chunks. The length of the message so far is appended
    // low byte first, and the result goes in front of it, which adds 8 bytes per round.
    std::string wrap = Bytes("01 00 00 00");
    uint32_t len = uint32_t(deep.size());
    for (int k = 0; k < 4; ++k) wrap.push_back(char((len >> (8 * k)) & 0xff));
    deep = wrap + deep;
  }
  EXPECT_THROW(engine::SpDecode(N, deep, out), engine::SpError);
  // Through struct arrays each element is one level too: a 62-deep chain passes both ways.
  auto p = SpSchema::Parse(".P { kids 0 : *P  v 1 : integer }");
  const engine::SpType& P = *p->GetType("P");
  SpObject root = SpObject::NewTable();
  SpObject* cur = &root;
  for (int i = 0; i < 62; ++i) {
    SpObject& kids = (*cur)["kids"];
    kids = SpObject::NewArray();
    // Push returns the element inside the array, so the next round nests into it and not into a
    // copy.
    cur = &kids.Push(SpObject::NewTable());
  }
  (*cur)["v"] = 1;
  std::string chain = engine::SpEncode(P, root);
  EXPECT_EQ(engine::SpDecode(P, chain, out), chain.size());
  // Plain equality is enough here: the tables hold one member each, so the order of members can't
  // differ.
  EXPECT_EQ(out, root);
}

TEST(SpCodec, RoundTripsEveryType) {
  auto s = SpSchema::Parse(R"(
    .Inner { id 0 : integer  tags 1 : *string }
    .All {
      i 0 : integer  b 1 : boolean  s 2 : string  bin 3 : binary  d 4 : double  dec 5 : integer(3)
      ia 6 : *integer  ba 7 : *boolean  sa 8 : *string  da 9 : *double  deca 10 : *integer(1)
      st 11 : Inner  sta 12 : *Inner  big 200 : integer  neg 201 : integer
    })");
  // The values aim at the edges: i needs 64 bits, ia holds both 32-bit limits, big and neg fall
  // outside the inline range, and dec becomes -12345 with its three decimals. The list sta
  // includes an empty struct and one with an empty array, which must both survive.
  SpObject v = Obj(R"({"i":123456789012,"b":true,"s":"hello","d":-2.5e300,"dec":-12.345,
      "ia":[0,-5,2147483647,-2147483648],"ba":[true,false,true,true],"sa":["", "x", "yz"],
      "da":[1.5,-0.0,1e-300],"deca":[0.5,-7.1],"st":{"id":7,"tags":["a"]},
      "sta":[{"id":1},{},{"tags":[]}],"big":32767,"neg":-32767})");
  // Set by hand because these bytes aren't valid JSON text. The explicit length 3 keeps the
  // leading zero byte, which would otherwise end the string at once.
  v["bin"] = SpObject(std::string("\0\xff\x01", 3));
  std::string enc = engine::SpEncode(*s->GetType("All"), v);
  SpObject out;
  // Decodes the unpacked form, which may be padded, and therefore compares the consumed size with
  // that of the encoding.
  ASSERT_EQ(engine::SpDecode(*s->GetType("All"), engine::SpUnpack(engine::SpPack(enc)), out), enc.size());
  EXPECT_TRUE(Same(out, v)) << out.Dump();
}

TEST(SpCodec, DefaultsFollowTheScriptApi) {
  // The default object doubles as a description of the type. Plain fields hold an empty string or
  // 0, a struct field is a table naming its type under __type, and an array field is a table with
  // a sample element under __array. For fpns the sample is a double, since its integers carry
  // decimals; for an array of structs it is the type name.
  SpObject d = engine::SpDefault(*X().GetType("Misc"));
  EXPECT_EQ(*d.Find("s"), SpObject(""));
  EXPECT_EQ(*d.Find("far"), SpObject(int64_t(0)));
  EXPECT_EQ(*d.Find("n")->Find("__type"), SpObject("Person"));
  EXPECT_EQ(*d.Find("strs")->Find("__array"), SpObject(""));
  EXPECT_TRUE(d.Find("fpns")->Find("__array")->IsDouble());
  EXPECT_EQ(*engine::SpDefault(*X().GetType("Book")).Find("byname")->Find("__array"), SpObject("Person"));
}

}  // namespace
