// The interpreter wrapper: native libraries, calls by dotted name, errors, references, pump.
#include <gtest/gtest.h>

#include "engine/script/LuaState.h"
#include "tests/script/LogCapture.h"

using engine::LuaState;
using engine::ScriptList;
using engine::ScriptValue;

namespace {

// Builds an interpreter that is ready to run scripts. The native libraries and class bindings go
// in before Start, so whatever Start runs can already use them. Each test gets its own state, so
// globals set by one test cannot reach another.
std::unique_ptr<LuaState> NewState() {
  auto s = std::make_unique<LuaState>();
  s->OpenNativeLibraries();
  s->BindClasses();
  s->Start();
  return s;
}

// Puts "return " in front of the text, so it takes a single expression and not a chunk of
// statements. Only the first result is kept. A script that fails gives the same empty ScriptValue
// as one that returns nothing, so a check for nil cannot tell these apart.
ScriptValue Eval(LuaState& s, const std::string& expr) {
  auto r = s.DoString("return " + expr);
  return r && !r->empty() ? (*r)[0] : ScriptValue();
}

}  // namespace

TEST(LuaStateTest, NativeLibrariesAreLoadedInOrderAndReachable) {
  // The capture has to exist before NewState, because the messages checked below are logged while
  // the state is being set up.
  LogCapture log;
  auto s = NewState();
  EXPECT_TRUE(log.Has("\"pb\" is not available"));
  EXPECT_TRUE(log.Has("\"protobuf\" is not available"));
  for (const char* mod : {"sproto.core", "lpeg", "bit32", "socket.core", "cjson", "cjson.safe"})
    EXPECT_EQ(Eval(*s, "type(package.loaded['" + std::string(mod) + "'])").AsString(), "table") << mod;
  EXPECT_EQ(Eval(*s, "require('cjson').encode({1,2,3})").AsString(), "[1,2,3]");
  EXPECT_TRUE(Eval(*s, "require('cjson.safe').decode('{bad') == nil").Truthy());
  // lpeg's match returns the position just after the match: two repeats of 'ab' cover characters 1
  // to 4 of 'ababx', which gives 5.
  EXPECT_EQ(Eval(*s, "require('lpeg').match(require('lpeg').P('ab')^1, 'ababx')").AsInt(), 5);
  EXPECT_EQ(Eval(*s, "type(require('socket.core').gettime())").AsString(), "number");
  // Calls that leave values behind would slowly fill the Lua stack, so the tests check that the
  // wrapper returns to an empty one.
  EXPECT_EQ(s->StackTop(), 0);
}

TEST(LuaStateTest, Bit32MatchesTheLua52Library) {
  auto s = NewState();
  struct Case {
    const char* expr;
    // Held as a double because bit32 results are unsigned 32-bit numbers, and 4294967295 or
    // 3221225472 would not fit a signed int.
    double want;
  } cases[] = {
      {"bit32.band()", 4294967295.0},
      {"bit32.band(0xFF, 0x0F)", 15},
      {"bit32.bor(1, 2, 4)", 7},
      {"bit32.bxor(5, 3)", 6},
      {"bit32.bnot(0)", 4294967295.0},
      {"bit32.bnot(-1)", 0},
      {"bit32.lshift(1, 31)", 2147483648.0},
      {"bit32.lshift(1, 32)", 0},
      {"bit32.rshift(0x80000000, 31)", 1},
      {"bit32.rshift(1, -2)", 4},
      {"bit32.arshift(0x80000000, 1)", 3221225472.0},
      {"bit32.arshift(0x80000000, 40)", 4294967295.0},
      {"bit32.arshift(0x40000000, 1)", 536870912},
      {"bit32.lrotate(0x80000001, 1)", 3},
      {"bit32.rrotate(3, 1)", 2147483649.0},
      {"bit32.extract(0xF0, 4, 4)", 15},
      {"bit32.replace(0, 5, 8, 3)", 1280},
      {"bit32.band(2^32 + 3, 1)", 1},
      {"bit32.btest(1, 2) and 1 or 0", 0},
  };
  // Some cases by hand: arshift(0x80000000, 1) copies the sign bit and gives 0xC0000000, or
  // 3221225472. A negative shift goes the other way, so rshift(1, -2) is 1 << 2 = 4. Arguments
  // wrap modulo 2^32, so 2^32 + 3 counts as 3. replace(0, 5, 8, 3) puts 5 at bit 8, which is 1280.
  for (auto& c : cases) EXPECT_DOUBLE_EQ(Eval(*s, c.expr).AsNumber(), c.want) << c.expr;
  LogCapture log;
  // Bits 30 to 33 are asked for, but the highest bit is 31, so the library raises an error instead
  // of returning a partial field.
  EXPECT_FALSE(s->DoString("bit32.extract(1, 30, 4)"));
  EXPECT_TRUE(log.Has("non-existent bits"));
}

TEST(LuaStateTest, CallFunctionByDottedNameAndMisses) {
  auto s = NewState();
  ASSERT_TRUE(s->DoString("Main = { Sub = { Add = function(a, b) return a + b, 'x' end } }"));
  // The name is resolved one table at a time from the globals, and both return values must come
  // back, not just the first.
  auto r = s->CallFunction("Main.Sub.Add", {2, 3});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].AsInt(), 5);
  EXPECT_EQ((*r)[1].AsString(), "x");

  LogCapture log;
  EXPECT_FALSE(s->CallFunction("Main.Missing"));
  EXPECT_TRUE(log.Has("Main.Missing"));
  EXPECT_FALSE(s->CallFunction("Nope.Deeper.Still"));
  EXPECT_FALSE(s->GetFunction("Main.Sub", false).IsValid());  // a table, not a function
  EXPECT_EQ(s->StackTop(), 0);
}

TEST(LuaStateTest, ScriptErrorsAreLoggedWithLocationAndTraceback) {
  auto s = NewState();
  // The leading @ tells Lua that the chunk name is a file name, so messages read "Boom.lua:1:" and
  // do not quote the source text.
  ASSERT_TRUE(s->DoString("function Boom() local t = nil; return t.x end", "@Boom.lua"));
  LogCapture log;
  EXPECT_FALSE(s->CallFunction("Boom"));
  EXPECT_TRUE(log.Has("Boom.lua:1:")) << log.All();
  EXPECT_NE(log.TraceOf("Boom.lua:1:").find("stack traceback"), std::string::npos);
  // Syntax errors name the chunk and line too.
  EXPECT_FALSE(s->DoString("local x = = 1", "@Bad.lua"));
  EXPECT_TRUE(log.Has("Bad.lua:1:"));
  EXPECT_EQ(s->StackTop(), 0);
}

TEST(LuaStateTest, FunctionReferencesAreReleasedAtCollection) {
  auto s = NewState();
  ASSERT_TRUE(s->DoString("function F() return 7 end"));
  // Taken as a baseline because the state may already hold references of its own after Start; only
  // the difference matters.
  size_t before = s->LiveRefCount();
  {
    engine::LuaFunction f = s->GetFunction("F", true);
    ASSERT_TRUE(f.IsValid());
    EXPECT_EQ(s->LiveRefCount(), before + 1);
    EXPECT_NE(s->FunctionRefDebugString().find("F"), std::string::npos);
    // The copy shares the life of the reference: the count may fall back only after both f and
    // copy have gone out of scope.
    auto copy = f;
    EXPECT_EQ(f.Call()->at(0).AsInt(), 7);
  }
  EXPECT_EQ(s->LiveRefCount(), before);
  // The count has already dropped at this point, but the listing is only checked after
  // CollectReleased, which clears out references whose handles are gone.
  s->CollectReleased();
  EXPECT_EQ(s->FunctionRefDebugString().find("\tF"), std::string::npos);
  // A disposed handle is no longer callable and says so.
  engine::LuaFunction g = s->GetFunction("F", true);
  g.Dispose();
  LogCapture log;
  EXPECT_FALSE(g.Call());
  EXPECT_TRUE(log.Has("released script function"));
}

TEST(LuaStateTest, HandlesOutliveAClosedState) {
  // Declared outside the block so that the handle is still alive when the interpreter it came from
  // is destroyed.
  engine::LuaFunction f;
  {
    auto s = NewState();
    ASSERT_TRUE(s->DoString("function F() return 1 end"));
    f = s->GetFunction("F", true);
    ASSERT_TRUE(f.IsValid());
  }
  // The handle has to notice that its state is gone; calling through it must fail cleanly and not
  // touch a closed interpreter.
  EXPECT_FALSE(f.IsValid());
  LogCapture log;
  EXPECT_FALSE(f.Call());
}

TEST(LuaStateTest, UpdateBeatsRunAndReportErrors) {
  auto s = NewState();
  // The last handler is added with an extra table, which arrives as its first argument, so the
  // time step comes second. Counters are globals because Eval reads them from separate chunks.
  ASSERT_TRUE(s->DoString(R"(
    count, late, fixed = 0, 0, 0
    local function tick(dt, udt) count = count + 1; lastDt = dt; lastUdt = udt end
    UpdateBeat:Add(tick)
    LateUpdateBeat:Add(function() late = late + 1 end)
    FixedUpdateBeat:Add(function(self, step) fixed = fixed + step end, {})
  )"));
  std::string error;
  EXPECT_TRUE(s->Update(0.5f, 0.25f, &error));
  EXPECT_TRUE(s->LateUpdate(&error));
  EXPECT_TRUE(s->FixedUpdate(0.02f, &error));
  EXPECT_EQ(Eval(*s, "count").AsInt(), 1);
  EXPECT_DOUBLE_EQ(Eval(*s, "lastUdt").AsNumber(), 0.25);
  EXPECT_EQ(Eval(*s, "late").AsInt(), 1);
  // 0.02f is not exact once widened to a double, so this needs a tolerance, while 0.25 above can
  // be compared directly.
  EXPECT_NEAR(Eval(*s, "fixed").AsNumber(), 0.02, 1e-6);
  // The failing handler joins the earlier tick on the same beat. Update then returns false and
  // hands the message, with chunk name and line, to the caller through the error string.
  ASSERT_TRUE(s->DoString("UpdateBeat:Add(function() error('tick failed') end)", "@Tick.lua"));
  EXPECT_FALSE(s->Update(0.1f, 0.1f, &error));
  EXPECT_NE(error.find("Tick.lua:1: tick failed"), std::string::npos) << error;
  EXPECT_EQ(s->StackTop(), 0);
}

TEST(LuaStateTest, HandlesOfAnotherInterpreterArePushedAsNil) {
  auto a = NewState();
  auto b = NewState();
  ASSERT_TRUE(a->DoString("function F() return 1 end"));
  engine::LuaFunction f = a->GetFunction("F", true);
  // A function reference means something only in the interpreter that created it, so b must
  // receive nil rather than whatever its own registry holds under that reference.
  b->SetGlobal("g", ScriptValue(f));
  EXPECT_TRUE(Eval(*b, "g == nil").Truthy());
  a->SetGlobal("g", ScriptValue(f));
  EXPECT_EQ(Eval(*a, "g()").AsInt(), 1);
}
