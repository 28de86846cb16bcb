// sproto.core over our codec, as Lua code written for the standard's core module sees it; and
// the same module loaded on its own into a plain LuaJIT.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "engine/script/LuaState.h"
#include "tests/script/LogCapture.h"

namespace {

// Run before each test. core.parse turns schema text into a binary bundle and core.newproto loads
// it: R holds the protocols, P the plain types. The extra parentheses in hex drop gsub's second
// result, the match count, and sub(1, -2) removes the trailing space.
const char* kPrelude = R"lua(
core = require "sproto.core"
function hex(s) return (s:gsub('.', function(c) return string.format('%02x ', c:byte()) end)):sub(1, -2) end
R = core.newproto(core.parse([[
.package { type 0 : integer  session 1 : integer }
foobar 1 { request { what 0 : string }  response { ok 0 : boolean } }
foo 2 { response { ok 0 : boolean } }
bar 3 { response nil }
blackhole 4 {}
]]))
P = core.newproto(core.parse([[
.P { a 0 : integer  b 2 : *string  c 3 : boolean  d 4 : integer(2)  e 5 : double }
.K { k 0 : integer  v 1 : string }
.M { m 0 : *K()  n 1 : *K(v)  s 2 : K }
.N { next 0 : N  v 1 : integer }
]]))
)lua";

// Gives each test a new interpreter with the prelude loaded. BindClasses is left out because these
// scripts use only the native module and the prelude's globals.
class SprotoCoreTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without R, P and hex.
  void SetUp() override {
    s = std::make_unique<engine::LuaState>();
    s->OpenNativeLibraries();
    s->Start();
    ASSERT_TRUE(s->DoString(kPrelude, "@prelude.lua"));
  }
  // Takes a whole chunk, so the code must contain its own return. A failed script yields an empty
  // value, which then fails the comparison in the test.
  engine::ScriptValue Eval(const std::string& code) {
    auto r = s->DoString(code, "@case.lua");
    return r && !r->empty() ? (*r)[0] : engine::ScriptValue();
  }
  std::unique_ptr<engine::LuaState> s;
};

}  // namespace

TEST_F(SprotoCoreTest, RpcMessagesMatchTheStandardBytes) {
  // A small integer n is stored in the field header as (n + 1) * 2, so type = 1 appears as 04 and
  // type = 4 as 0a. 40000 is too large for that: its header slot is 0 and the value follows in the
  // data part as 40 9c 00 00 after a length of 4.
  struct Case {
    const char* code;
    const char* hex;
  } cases[] = {
      {"local _, req = core.protocol(R, 'foobar'); local pkg = core.querytype(R, 'package')\n"
       "return hex(core.pack(core.encode(pkg, {type = 1, session = 1}) .. core.encode(req, {what = 'foo'})))",
       "55 02 04 04 01 c4 03 66 6f 01 6f"},
      {"local _, _, resp = core.protocol(R, 1); local pkg = core.querytype(R, 'package')\n"
       "return hex(core.pack(core.encode(pkg, {session = 1}) .. core.encode(resp, {ok = true})))",
       "55 02 01 04 01 01 04"},
      {"local pkg = core.querytype(R, 'package'); return hex(core.pack(core.encode(pkg, {type = 4})))", "05 01 0a"},
      {"local _, req = core.protocol(R, 'foobar'); local pkg = core.querytype(R, 'package')\n"
       "return hex(core.pack(core.encode(pkg, {type = 1, session = 40000}) .. core.encode(req, {what = 'x'})))",
       "45 02 04 04 4c 40 9c 01 44 01 78"},
  };
  // Packing works on groups of eight bytes: a mask byte marks the nonzero ones, and only those
  // follow. In the first case the group 02 00 04 00 04 00 01 00 has bytes 0, 2, 4 and 6 set,
  // giving mask 55 and then 02 04 04 01.
  for (auto& c : cases) EXPECT_EQ(Eval(c.code).AsString(), c.hex) << c.code;
}

TEST_F(SprotoCoreTest, DecodeGivesTableAndConsumedSize) {
  // A message is a package header followed by a body, and only the used size tells where the body
  // starts. Here the header takes 6 bytes, a field count and two inline values, so the body is
  // read from byte 7. Decoding into an existing table returns that same table, overwrites the
  // fields found and leaves other keys such as keep alone.
  EXPECT_EQ(Eval(R"(
    local pkg = core.querytype(R, 'package')
    local _, req = core.protocol(R, 'foobar')
    local blob = core.unpack(core.pack(core.encode(pkg, {type = 1, session = 9}) .. core.encode(req, {what = 'hi'})))
    local h, used = core.decode(pkg, blob)
    local body = core.decode(req, blob:sub(used + 1))
    local into = { keep = 1 }
    local same = core.decode(pkg, blob, into)
    return h.type .. ',' .. h.session .. ',' .. body.what .. ',' .. tostring(same == into) .. ',' .. into.keep .. ',' .. into.session
  )").AsString(), "1,9,hi,true,1,9");
}

TEST_F(SprotoCoreTest, ProtocolLookupConventions) {
  // A lookup by tag returns the name first, and a lookup by name returns the tag. "response nil"
  // gives a null userdata that is not equal to nil, while a protocol without a response gives a
  // real nil. Unknown names return no values at all, which is why select('#') is used to count
  // them.
  EXPECT_EQ(Eval(R"(
    local name, req, resp = core.protocol(R, 3)
    local tag = core.protocol(R, 'bar')
    local _, r2, resp2 = core.protocol(R, 'blackhole')
    return table.concat({ name, tostring(req), type(resp), tostring(resp == nil), tostring(tag),
                          tostring(r2), tostring(resp2), tostring(select('#', core.protocol(R, 'zzz'))),
                          tostring(select('#', core.querytype(R, 'nope'))) }, ',')
  )").AsString(), "bar,nil,userdata,false,3,nil,nil,0,0");
  // With no type to encode, the result is an empty string and not an error, so callers can send a
  // message without a body.
  EXPECT_EQ(Eval("return tostring(core.encode(nil, nil) == '')").AsString(), "true");
  // NULL (`response nil`) counts as no type, like nil.
  EXPECT_EQ(Eval("local _, _, r = core.protocol(R, 'bar'); return tostring(core.encode(r, nil) == '') .. select('#', core.decode(r, ''))").AsString(), "true0");
  EXPECT_EQ(Eval("return select('#', core.decode(nil, 'x'))").AsInt(), 0);
  // Bytes that are not a valid bundle make newproto return nothing instead of raising an error.
  EXPECT_EQ(Eval("return select('#', core.newproto('\\1\\2\\3'))").AsInt(), 0);
}

TEST_F(SprotoCoreTest, ValueChecksAndErrorsUseTheStandardTexts) {
  // The number in brackets is 0 for a single field and the 1-based position for an array element,
  // so the 3 in { 'a', 3 } is reported as b[2]. Slot 3 is valid but empty, while 16 is out of
  // range, so they get different messages. The self-referring table would recurse forever without
  // the depth limit.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"core.encode(core.querytype(P, 'P'), { a = 'x' })", "P.a[0] is not an integer (Is a string)"},
      {"core.encode(core.querytype(P, 'P'), { a = 1.5 })", "P.a[0] is not an integer (Is a number)"},
      {"core.encode(core.querytype(P, 'P'), { c = 1 })", "P.c[0] is not a boolean (Is a number)"},
      {"core.encode(core.querytype(P, 'P'), { b = { 'a', 3 } })", "P.b[2] is not a string (Is a number)"},
      {"core.encode(core.querytype(P, 'P'), { b = 'a' })", "P.b(1) should be a table"},
      {"core.unpack('\\255')", "Invalid unpack stream"},
      {"core.decode(core.querytype(P, 'P'), '\\1')", "decode error"},
      {"core.loadproto(3)", "nil sproto at index 3"},
      {"core.loadproto(16)", "Invalid global slot index 16"},
      {"core.deleteproto(1)", "Need a sproto object"},
      {"core.parse('.A { a 0 : integer a 1 : integer }')", "redefine"},
      {"local t = {}; t.next = t; core.encode(core.querytype(P, 'N'), t)", "The table is too deep"},
  };
  for (auto& c : cases) {
    // A new capture for each case, so a message logged by an earlier case cannot satisfy a later
    // one.
    LogCapture log;
    EXPECT_FALSE(s->DoString(c.code, "@case.lua")) << c.code;
    EXPECT_TRUE(log.Has(c.message)) << c.code << "\n" << log.All();
  }
  // Numeric strings and integral floats are integers; decimals and doubles take any number.
  EXPECT_EQ(Eval(R"(
    local t = core.querytype(P, 'P')
    local v = core.decode(t, core.encode(t, { a = '12', d = 1.25, e = 0.5, c = false, b = {} }))
    return v.a .. ',' .. v.d .. ',' .. v.e .. ',' .. tostring(v.c) .. ',' .. #v.b
  )").AsString(), "12,1.25,0.5,false,0");
}

TEST_F(SprotoCoreTest, MapsMainIndexArraysDefaultsAndSlots) {
  // m is a map: K's first field becomes the key and its second the value, so m[7] is a plain
  // string. n is indexed by v, so each entry stays a whole K and is found under its own v, here
  // 'one'.
  EXPECT_EQ(Eval(R"(
    local t = core.querytype(P, 'M')
    local v = core.decode(t, core.encode(t, { m = { [7] = 'seven' }, n = { one = { k = 1, v = 'one' } }, s = { k = 2 } }))
    return v.m[7] .. ',' .. v.n.one.k .. ',' .. v.s.k
  )").AsString(), "seven,1,2");
  // Defaults are zero or false for plain fields. Arrays become tables that carry their element
  // type's name in __array, and nested structs become tables with their type's name in __type.
  EXPECT_EQ(Eval(R"(
    local d = core.default(core.querytype(P, 'P'))
    local m = core.default(core.querytype(P, 'M'))
    return table.concat({ d.a, d.d, tostring(d.c), type(d.b), m.s.__type, type(m.m.__array) }, ',')
  )").AsString(), "0,0,false,table,K,string");
  // The expected "2" is the tag of protocol foo, not the slot number, which happens to be the
  // same. tostring keeps only the first of the values that protocol returns.
  EXPECT_EQ(Eval(R"(
    core.saveproto(R, 2)
    local again = core.loadproto(2)
    return tostring(core.protocol(again, 'foo'))
  )").AsString(), "2");
}

// Proxied tables, missing map values, deep chains, bundles and double widths, each against the
// bytes of the standard's worked cases.
TEST_F(SprotoCoreTest, StandardSemanticsCases) {
  // Helpers for the cases below. u32 writes a little-endian length with a zero top byte, so it
  // holds only for sizes under 2^24. chainBytes builds from the inside out, starting with age = 1
  // stored as 04; in each outer layer the odd header value 05 skips tags 0 to 2, so the next slot
  // is children, tag 3. chain builds the same nesting as Lua tables.
  ASSERT_TRUE(s->DoString(R"lua(
W = core.newproto(core.parse([[
.Person { name 0 : string  age 1 : integer  marital 2 : boolean  children 3 : *Person }
.Data   { numbers 0 : *integer  bools 1 : *boolean  number 2 : integer  bignumber 3 : integer
          double 4 : double  doubles 5 : *double  fpn 6 : integer(2) }
]]))
X = core.newproto(core.parse([[
.Person { name 0 : string  age 1 : integer  marital 2 : boolean  children 3 : *Person }
.Misc  { s 0 : string  b 1 : binary  strs 2 : *string  n 3 : Person
         far 1000 : integer  fpns 1001 : *integer(2) }
.Kv    { k 0 : string  v 1 : integer }
.Book  { byname 0 : *Person(name)  kv 1 : *Kv() }
]]))
function enc(sp, name, v) return hex(core.encode(core.querytype(sp, name), v)) end
function dec(sp, name, bytes) return core.decode(core.querytype(sp, name), bytes) end
function unhex(h) return (h:gsub('%s*(%x%x)%s*', function(b) return string.char(tonumber(b, 16)) end)) end
function u32(n) return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, 0) end
-- Only reachable through metamethods: raw reads see an empty table.
function byPairs(t) return setmetatable({}, { __pairs = function() return next, t, nil end }) end
function byIndex(t) return setmetatable({}, { __index = t }) end
-- A Person whose children nest `levels` deep through the struct array.
function chain(levels)
  local root = { name = 'x' }
  local cur = root
  for _ = 1, levels do cur.children = { { age = 1 } }; cur = cur.children[1] end
  return root
end
function chainBytes(levels)
  local b = unhex('02 00 01 00 04 00')  -- { age = 1 }
  for _ = 1, levels do
    local arr = u32(#b) .. b
    b = unhex('02 00 05 00 00 00') .. u32(#arr) .. arr
  end
  return b
end
)lua", "@cases.lua"));
  // The first case traced: 01 00 is one field and 00 00 says its value is in the data part. 11 is
  // the array's 17 bytes, made of a 4-byte element length, 0d, and 13 bytes of Person. Inside
  // that, age 2 is stored as 06 and the name follows as length 3 and "Zed".
  struct Case {
    // Chunks that expect an error catch it with pcall and return its text, so DoString itself
    // succeeds. In the endless proxy case each index yields another 4096 bytes, and the size limit
    // stops it after about four thousand elements. Nesting is tested on both sides of the depth
    // limit: 62 levels decode and 70 are refused.
    const char* code;
    // In the width 4 double array, header value 09 skips tags 0 to 4 to reach doubles. The element
    // 1 is widened to 64 bits and taken as a bit pattern, not converted to 1.0, which gives the
    // smallest positive double, far below 1e-300.
    const char* expected;
  } cases[] = {
      // __pairs on main-index and map tables, __index on structs and sequences.
      {"return enc(X, 'Book', { byname = byPairs({ Zed = { name = 'Zed', age = 2 } }) })",
       "01 00 00 00 11 00 00 00 0d 00 00 00 02 00 00 00 06 00 03 00 00 00 5a 65 64"},
      {"return enc(X, 'Book', { kv = byPairs({ x = 5 }) })",
       "02 00 01 00 00 00 0f 00 00 00 0b 00 00 00 02 00 00 00 0c 00 01 00 00 00 78"},
      {"return enc(W, 'Person', byIndex({ name = 'Alice', age = 13, marital = false }))",
       "03 00 00 00 1c 00 02 00 05 00 00 00 41 6c 69 63 65"},
      {"return enc(X, 'Misc', { strs = byIndex({ 'ABC', '', 'def' }) })",
       "02 00 03 00 00 00 12 00 00 00 03 00 00 00 41 42 43 00 00 00 00 03 00 00 00 64 65 66"},
      {"return enc(W, 'Data', { numbers = byIndex({ 1, 2, 3, 4, 5 }) })",
       "01 00 00 00 15 00 00 00 04 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00"},
      // A metamethod's error reaches the caller; the module stays usable.
      {"local bad = setmetatable({}, { __pairs = function() error('no pairs here') end })\n"
       "local ok, e = pcall(core.encode, core.querytype(X, 'Book'), { kv = bad })\n"
       "return tostring(ok) .. ',' .. tostring(e:find('no pairs here') ~= nil) .. ',' .. enc(X, 'Book', { kv = byPairs({ x = 5 }) })",
       "false,true,02 00 01 00 00 00 0f 00"},
      // Proxies that cannot be walked, or never end, are refused instead of crashing or growing.
      {"local u = newproxy(true)\n"
       "return select(2, pcall(core.encode, core.querytype(X, 'Book'), { kv = u }))",
       "without __pairs is not a table"},
      {"local u = newproxy(true); local s = string.rep('x', 4096)\n"
       "getmetatable(u).__index = function() return s end\n"
       "return select(2, pcall(core.encode, core.querytype(X, 'Misc'), { strs = u }))",
       "object is too large (>16777216)"},
      // One depth level per nested struct, also through struct arrays.
      {"local v = dec(W, 'Person', core.encode(core.querytype(W, 'Person'), chain(40)))\n"
       "local n = 0; while v.children do v = v.children[1]; n = n + 1 end; return tostring(n)",
       "40"},
      {"local v = dec(W, 'Person', chainBytes(62)); return tostring(v.children ~= nil)", "true"},
      {"return tostring(pcall(core.encode, core.querytype(W, 'Person'), chain(70)))", "false"},
      {"return tostring(pcall(dec, W, 'Person', chainBytes(70)))", "false"},
      // Map elements need both fields, main-index elements their key.
      {"return select(2, pcall(dec, X, 'Book', unhex('02 00 01 00 00 00 0d 00 00 00 09 00 00 00 01 00 00 00 01 00 00 00 78')))",
       "Can't find value field in [kv]"},
      {"return select(2, pcall(dec, X, 'Book', unhex('02 00 01 00 00 00 0a 00 00 00 06 00 00 00 02 00 01 00 0c 00')))",
       "Can't find key field in [kv]"},
      {"return select(2, pcall(dec, X, 'Book', unhex('01 00 00 00 0a 00 00 00 06 00 00 00 02 00 01 00 06 00')))",
       "Can't find main index (tag=0) in [byname]"},
      // A double array of width 4: each element sign-extended and read as bits.
      {"local v = dec(W, 'Data', unhex('02 00 09 00 00 00 05 00 00 00 04 01 00 00 00'))\n"
       "return #v.doubles .. ',' .. tostring(v.doubles[1] > 0 and v.doubles[1] < 1e-300)",
       "1,true"},
      // Bundles of every protocol shape, laid out as the standard's parser writes them.
      {"return hex(core.parse('.A {} x 1 {request A response nil} y 2 {} z 3 {response A} w 4 {request A}'))",
       "02 00 00 00 00 00 0d 00 00 00 09 00 00 00 01 00 00 00 01 00 00 00 41 48 00 00 00 "
       "11 00 00 00 05 00 00 00 04 00 02 00 01 00 04 00 01 00 00 00 78 "
       "0b 00 00 00 02 00 00 00 06 00 01 00 00 00 79 "
       "0f 00 00 00 04 00 00 00 08 00 01 00 02 00 01 00 00 00 7a "
       "0d 00 00 00 03 00 00 00 0a 00 02 00 01 00 00 00 77"},
      {"return hex(core.parse('.A {} v 1 {response nil}'))",
       "02 00 00 00 00 00 0d 00 00 00 09 00 00 00 01 00 00 00 01 00 00 00 41 15 00 00 00 "
       "11 00 00 00 05 00 00 00 04 00 01 00 01 00 04 00 01 00 00 00 76"},
      {"local sp = core.newproto(core.parse('.A {} v 1 {response nil}'))\n"
       "local _, req, resp = core.protocol(sp, 'v'); return tostring(req) .. ',' .. type(resp)",
       "nil,userdata"},
  };
  for (auto& c : cases) {
    auto r = s->DoString(c.code, "@case.lua");
    // "(failed)" stands in when the chunk raised an error or returned nothing; no case expects
    // that text, so it cannot pass by accident.
    std::string got = r && !r->empty() ? (*r)[0].AsString() : "(failed)";
    // Looks for the expected text inside the result, because several cases list only a part of an
    // error message or the start of a byte string.
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.code << "\n got: " << got;
  }
}

// Integers beyond 2^53 survive a round trip as strings or int64 cdata, when asked for.
TEST_F(SprotoCoreTest, BigIntegersKeepEveryDigitInTheirMode) {
  // D is a global, so each chunk below can use it without loading the schema again.
  ASSERT_TRUE(s->DoString(R"lua(
D = core.querytype(core.newproto(core.parse('.D { n 0 : integer  ns 1 : *integer }')), 'D')
)lua", "@int64.lua"));
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so the inputs are
  // written as strings. Its bytes end in 20 00, and the negative value is the two's complement,
  // ending in df ff. The largest unsigned 64-bit value has the same bits as -1, which fits in four
  // bytes.
  struct Case {
    // core.int64(mode) sets how large integers are decoded and returns the previous mode. Small
    // values are still plain numbers in 'string' mode, as the 5 in ns shows.
    const char* code;
    const char* expected;
  } cases[] = {
      {"return hex(core.encode(D, { n = '9007199254740993' }))", "01 00 00 00 08 00 00 00 01 00 00 00 00 00 20 00"},
      {"core.int64('string'); local v = core.decode(D, core.encode(D, { n = '9007199254740993', ns = { '-9007199254740993', 5 } }))\n"
       "return v.n .. ',' .. v.ns[1] .. ',' .. type(v.ns[2]) .. ',' .. core.int64('number')",
       "9007199254740993,-9007199254740993,number,string"},
      {"core.int64('cdata'); local v = core.decode(D, core.encode(D, { n = '-9007199254740993' }))\n"
       "local again = hex(core.encode(D, v)); core.int64('number')\n"
       "return tostring(v.n) .. ',' .. again",
       "-9007199254740993LL,01 00 00 00 08 00 00 00 ff ff ff ff ff ff df ff"},
      {"return hex(core.encode(D, { n = 18446744073709551615ULL }))", "01 00 00 00 04 00 00 00 ff ff ff ff"},
      {"return type(core.decode(D, core.encode(D, { n = '9007199254740993' })).n) .. ',' .. core.int64()", "number,number"},
  };
  // All cases share one interpreter, so the mode carries over from one to the next. Cases that
  // change it switch back to 'number', and the last case relies on that.
  for (auto& c : cases) {
    auto r = s->DoString(c.code, "@case.lua");
    std::string got = r && !r->empty() ? (*r)[0].AsString() : "(failed)";
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.code << "\n got: " << got;
  }
}

// Uses the raw Lua API with no engine state, which shows that the module depends on nothing that
// LuaState sets up.
TEST(SprotoCoreModuleTest, LoadsIntoAPlainLuaJit) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // The build's module directory is put ahead of the default cpath so that this copy is found
  // first. require turns the dot into a directory separator, so it looks for sproto/core.so there.
  std::string code = "package.cpath = '" HS_LUA_MODULE_DIR "/?.so;' .. package.cpath\n"
                     "local core = require 'sproto.core'\n"
                     "local sp = core.newproto(core.parse('.A { x 0 : integer }'))\n"
                     "local t = core.querytype(sp, 'A')\n"
                     "return core.decode(t, core.encode(t, { x = 41 })).x + 1";
  // On failure luaL_dostring leaves the error message on top of the stack; on success the chunk's
  // result is there, which is 41 + 1.
  ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_tonumber(L, -1), 42);
  lua_close(L);
}
