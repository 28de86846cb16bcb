// The binding layer: classes by name, methods, properties, fields through the field registry,
// statics, constructors, callbacks, and errors both ways.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/script/LuaState.h"
#include "engine/script/ScriptBind.h"
#include "tests/script/LogCapture.h"

using engine::LuaState;
using engine::ScriptCall;
using engine::ScriptValue;

namespace {

// The static counts of constructions and destructions show when the script's collector frees an
// object. They run on across tests, so a test has to compare against a value taken at its start.
class Counter {
 public:
  static inline int s_made = 0;
  static inline int s_freed = 0;
  static inline std::string s_label = "counter";
  Counter() { ++s_made; }
  ~Counter() { ++s_freed; }
  int Add(int n) { return value += n; }
  std::string Describe(const std::string& prefix, double scale) const {
    // The conversion cuts off the fraction: 21 * 0.5 = 10.5 gives 10.
    return prefix + std::to_string(int(value * scale));
  }
  int Get() const { return value; }
  void Set(int v) { value = v; }
  void Fail() { throw std::runtime_error("counter is broken"); }
  static int Twice(int x) { return 2 * x; }
  int value = 0;
};

// `Value` and `raw` are two roads to the same int, one through the accessors and one through the
// field registry.
HS_SCRIPT_CLASS(Counter, "Counter",
                b.Method("Add", &Counter::Add)
                    .Method("Describe", &Counter::Describe)
                    .Method("Fail", &Counter::Fail)
                    .Property("Value", &Counter::Get, &Counter::Set)
                    .Field("raw", &Counter::value)
                    .Static("Twice", &Counter::Twice)
                    .StaticField("label", &Counter::s_label)
                    .Constant("MAX", 99)
                    .Constructor([](ScriptCall& c) {
                      auto* p = new Counter();
                      // The first script argument sits at index 2: Counter(5) starts at 5, while
                      // Counter() leaves the value at 0.
                      if (!c.IsNil(2)) p->value = int(c.Integer(2));
                      // Hands ownership to the script side, whose collector then deletes the
                      // object.
                      return engine::ScriptClasses::PushOwned(c, p, typeid(Counter));
                    }));

class Brave : public engine::Component {
 public:
  int hp = 10;
  std::string title = "knight";
  int Heal(int n) { return hp += n; }
};
HS_REGISTER_COMPONENT(Brave, b.Field("hp", &Brave::hp).Field("title", &Brave::title).Method("Heal", &Brave::Heal));

// Uses two separate registrations, one for the component's fields and one for its script method.
class Walker : public engine::Component {
 public:
  std::string Speak() const { return "step " + std::to_string(steps); }
  int steps = 1;
};
HS_REGISTER_COMPONENT(Walker, b.Field("steps", &Walker::steps));
HS_SCRIPT_CLASS(Walker, "Walker", b.Method("Speak", &Walker::Speak));

// Has no script class binding of its own; `Speak` and `steps` can reach scripts only through the
// base declared in its registration.
class Runner : public Walker {
 public:
  int pace = 3;
};
HS_REGISTER_COMPONENT(Runner, b.Base<Walker>().Field("pace", &Runner::pace));

class ScriptBindTest : public ::testing::Test {
 protected:
  // A new state per test keeps script globals such as `c` from carrying over.
  void SetUp() override {
    s = std::make_unique<LuaState>();
    s->BindClasses();
    s->Start();
  }
  void TearDown() override {
    // The script state goes first, while the engine objects its globals refer to have not yet been
    // reset.
    s.reset();
    engine::Engine::ResetForTests();
  }
  // Evaluates one expression. A failed chunk or an empty result yields a default ScriptValue, so a
  // script error shows up as a failed comparison in the test.
  ScriptValue Eval(const std::string& expr) {
    auto r = s->DoString("return " + expr);
    return r && !r->empty() ? (*r)[0] : ScriptValue();
  }
  std::unique_ptr<LuaState> s;
};

}  // namespace

TEST_F(ScriptBindTest, MethodsPropertiesFieldsAndStatics) {
  ASSERT_TRUE(s->DoString("c = Counter(5)"));
  EXPECT_EQ(Eval("c:Add(3)").AsInt(), 8);
  EXPECT_EQ(Eval("c.Value").AsInt(), 8);
  // Property and field must act on the same storage: 20 set through one and raised by 1 through
  // the other makes 21, which the next check scales to 10.
  ASSERT_TRUE(s->DoString("c.Value = 20; c.raw = c.raw + 1"));
  EXPECT_EQ(Eval("c:Describe('v=', 0.5)").AsString(), "v=10");
  EXPECT_EQ(Eval("Counter.Twice(21)").AsInt(), 42);
  EXPECT_EQ(Eval("Counter.MAX").AsInt(), 99);
  EXPECT_EQ(Eval("Counter.label").AsString(), "counter");
  ASSERT_TRUE(s->DoString("Counter.label = 'renamed'"));
  // The assignment reaches the C++ static itself rather than a copy on the script side.
  EXPECT_EQ(Counter::s_label, "renamed");
  EXPECT_TRUE(Eval("c.nothing == nil").Truthy());
}

TEST_F(ScriptBindTest, ScriptOwnedObjectsAreFreedByTheCollector) {
  int freed = Counter::s_freed;
  // Clearing the local leaves the object unreachable, so the full collection must destroy it
  // exactly once.
  ASSERT_TRUE(s->DoString("local t = Counter(); t = nil"));
  s->FullGC();
  EXPECT_EQ(Counter::s_freed, freed + 1);
}

TEST_F(ScriptBindTest, WrongArgumentsAndCppFailuresBecomeScriptErrors) {
  LogCapture log;
  ASSERT_TRUE(s->DoString("c = Counter()"));
  // The colon call passes `c` as argument 1, so the string is argument 2; the dot call further
  // down puts 5 in the object's place, so there argument 1 is at fault. The leading @ marks the
  // chunk name as a file name, which Lua prints before the line number.
  EXPECT_FALSE(s->DoString("c:Add('lots')", "@Args.lua"));
  EXPECT_TRUE(log.Has("Args.lua:1: Counter.Add: bad argument #2 (number expected, got string)")) << log.All();
  EXPECT_FALSE(s->DoString("c.Add(5)", "@Dot.lua"));
  EXPECT_TRUE(log.Has("Dot.lua:1: Counter.Add: bad argument #1 (object expected, got number)")) << log.All();
  // The C++ exception must not escape through the interpreter; its text becomes the script error's
  // message.
  EXPECT_FALSE(s->DoString("c:Fail()", "@Fail.lua"));
  EXPECT_TRUE(log.Has("Fail.lua:1: Counter.Fail: counter is broken")) << log.All();
  EXPECT_NE(log.TraceOf("counter is broken").find("stack traceback"), std::string::npos);
  EXPECT_FALSE(s->DoString("c:Missing()", "@Miss.lua"));
  EXPECT_TRUE(log.Has("Miss.lua:1:")) << log.All();
  EXPECT_FALSE(s->DoString("c.Value = {}"));
  EXPECT_FALSE(s->DoString("Counter.Twice(Counter())"));
  // Failed calls must leave nothing behind on the Lua stack.
  EXPECT_EQ(s->StackTop(), 0);
}

TEST_F(ScriptBindTest, RegisteredComponentsExposeFieldsAndMethodsByName) {
  auto* go = engine::GameObject::Create("Hero");
  auto* brave = go->AddComponent<Brave>();
  // Passed as a plain Object pointer, so the members found below must come from the object's
  // actual class.
  s->SetGlobal("hero", ScriptValue(static_cast<engine::Object*>(brave)));
  EXPECT_EQ(Eval("hero.hp").AsInt(), 10);
  EXPECT_EQ(Eval("hero.title").AsString(), "knight");
  EXPECT_EQ(Eval("hero:Heal(5)").AsInt(), 15);
  ASSERT_TRUE(s->DoString("hero.hp = 3"));
  EXPECT_EQ(brave->hp, 3);
  EXPECT_EQ(Eval("hero.gameObject.name").AsString(), "Hero");
  EXPECT_EQ(Eval("hero.gameObject:GetComponent('Brave').hp").AsInt(), 3);
  EXPECT_EQ(Eval("type(Brave)").AsString(), "table");  // the class is reachable by name
  LogCapture log;
  EXPECT_FALSE(s->DoString("hero.hp = 'x'"));
  EXPECT_TRUE(log.Has("cannot assign a string to field 'hp'"));
  // A destroyed object reads as an error, not as a dangling pointer.
  engine::DestroyImmediate(go);
  EXPECT_FALSE(s->DoString("return hero.hp", "@Dead.lua"));
  EXPECT_TRUE(log.Has("destroyed")) << log.All();
  // Testing a destroyed object for null is allowed, whereas reading its field raised an error.
  EXPECT_TRUE(Eval("Object.IsNull(hero)").Truthy());
}

TEST_F(ScriptBindTest, ScriptFunctionsCanBeKeptAndCalledFromCode) {
  ASSERT_TRUE(s->DoString("function MakeAdder(n) return function(x) return x + n end end"));
  auto r = s->CallFunction("MakeAdder", {10});
  ASSERT_TRUE(r && r->size() == 1 && (*r)[0].IsFunction());
  // The closure keeps its captured 10, so calling it with 5 gives 15.
  engine::LuaFunction add = (*r)[0].AsFunction();
  EXPECT_EQ(add.Call({5})->at(0).AsInt(), 15);
  auto table = s->CreateTable(2, 1);
  table.Set(1, "a");
  table.Set("k", 3);
  s->SetGlobal("tbl", table);
  // The length is 1 although the table was created with (2, 1), so those arguments do not add
  // entries.
  EXPECT_EQ(Eval("#tbl .. tbl[1] .. tbl.k").AsString(), "1a3");
}

TEST_F(ScriptBindTest, UnboundComponentsInheritTheBindingsOfTheirBase) {
  auto* go = engine::GameObject::Create("Track");
  auto* runner = go->AddComponent<Runner>();
  s->SetGlobal("runner", ScriptValue(static_cast<engine::Object*>(runner)));
  EXPECT_EQ(Eval("runner:Speak()").AsString(), "step 1");
  // Adds a field of the class itself to one from its base: 3 + 1 = 4.
  EXPECT_EQ(Eval("runner.pace + runner.steps").AsInt(), 4);
  EXPECT_EQ(Eval("runner.gameObject.name").AsString(), "Track");
}
