// Script host speed: calls by name, the idle pump, the file list spread over frames, the
// sproto.core module.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/script/LuaState.h"
#include "engine/script/ScriptLoader.h"
#include "game/scripting/AppFacade.h"
#include "game/scripting/LuaLooper.h"
#include "game/scripting/LuaManager.h"

namespace {

// Times the Lua host from C++ with Google Benchmark. The call, pump and file list benchmarks go
// through the LuaManager singleton, so each of them ends or repeats with a reset that keeps its
// scripts out of the next one. The sproto benchmarks own a LuaState on the stack instead and need
// no reset. Scripts are defined before the timed loop, except in the file list benchmark, where
// loading them is what is timed. Console logging is switched off first in each, so that printing
// does not count as script time.
void Quiet() { engine::Log::SetConsole(false); }

// LuaManager.CallFunction of a trivial function, with and without arguments.
void BM_CallFunction(benchmark::State& state) {
  Quiet();
  LuaManager* mgr = LuaManager::instance();
  // Both functions do next to nothing, so the time measured is that of the call itself: finding
  // the function by its dotted name, passing arguments and returning results.
  mgr->lua->DoString("Main = { Nop = function() end, Add = function(a, b) return a + b end }");
  const bool withArgs = state.range(0) != 0;
  // Built once outside the loop, so that making the list is not part of the measured call.
  engine::ScriptList args{1, 2};
  for (auto _ : state) {
    auto r = withArgs ? mgr->CallFunction("Main.Add", args) : mgr->CallFunction("Main.Nop");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  LuaManager::ResetForTests();
}
BENCHMARK(BM_CallFunction)->Arg(0)->Arg(1);

// A kept function handle called directly (what the network bridge does per message).
void BM_LuaFunctionCall(benchmark::State& state) {
  Quiet();
  LuaManager* mgr = LuaManager::instance();
  mgr->lua->DoString("function Nop() end");
  // The name is looked up once here; the loop then pays for the call alone, which is the
  // difference from BM_CallFunction.
  engine::LuaFunction f = mgr->GetFunction("Nop", true);
  for (auto _ : state) benchmark::DoNotOptimize(f.Call());
  state.SetItemsProcessed(state.iterations());
  // Lets go of the handle before the manager is reset, so that no reference into its Lua state is
  // held across the reset.
  f = {};
  LuaManager::ResetForTests();
}
BENCHMARK(BM_LuaFunctionCall);

// One frame of the pump (update, late update, physics step) with loaded but idle scripts.
void BM_IdlePump(benchmark::State& state) {
  Quiet();
  LuaManager* mgr = LuaManager::instance();
  mgr->lua->Start();
  // Scripts that are loaded but have nothing to do this frame.
  mgr->lua->DoString("Idle = {} for i = 1, 200 do Idle['f' .. i] = function() end end");
  // The looper works on the manager's state, so it is attached before the first pump and destroyed
  // before the manager is reset.
  LuaLooper::GetInstance()->OnInit(mgr->GetState());
  AppFacade* facade = AppFacade::Instance();
  for (auto _ : state) {
    // These three calls together count as one item, so items per second reads as idle frames per
    // second.
    facade->FixedUpdateEx();
    facade->UpdateEx();
    facade->LateUpdateEx();
  }
  state.SetItemsProcessed(state.iterations());
  LuaLooper::GetInstance()->Destroy();
  LuaManager::ResetForTests();
}
BENCHMARK(BM_IdlePump);

// The file list of 100 files, ten per batch: the longest frame while it loads.
void BM_FileList100(benchmark::State& state) {
  Quiet();
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "hs_script_bench_files";
  // Clears what an interrupted run may have left, so that the directory holds just the files
  // written below.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string list;
  for (int i = 0; i < 100; ++i) {
    std::string name = "Module" + std::to_string(i);
    // Each module is a global table with 50 small closures and an Init function, so one load of
    // the list creates 5000 closures besides the Init functions.
    std::ofstream(dir / (name + ".lua")) << name << " = {}\n"
                                         << "for i = 1, 50 do " << name << "['f' .. i] = function(x) return x * i end end\n"
                                         << "function " << name << ".Init() return #" << name << " end\n";
    list += name + ".lua\n";  // with CR LF the empty entries between take batch slots too
  }
  std::ofstream(dir / "LuaFileList.lua") << list;
  double worstMs = 0;
  long frames = 0;
  for (auto _ : state) {
    // The loader's settings outlive an iteration; resetting them first keeps the search path from
    // being added again on every load.
    engine::ScriptLoader::Reset();
    engine::ScriptLoader::AddSearchPath(dir.string());
    bool done = false;
    auto t0 = std::chrono::steady_clock::now();
    // The callback writes to a local by reference, which works because the loop below does not
    // leave this scope until it has run.
    LuaManager::instance()->InitStart([&] { done = true; });
    // The starting call is measured like a frame, since whatever it does at once also holds up the
    // frame that makes it.
    worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    while (!done) {
      auto f0 = std::chrono::steady_clock::now();
      engine::Engine::Frame(1.0f / 30);
      // Keeps the maximum over all iterations, not one per load: frames of 3, 9 and 4 ms report 9.
      worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
      ++frames;
    }
    // Teardown is left out of the load time. The looper goes first, while the manager it was
    // attached to is still there, and the next iteration then starts from a fresh manager and
    // engine.
    state.PauseTiming();
    LuaLooper::GetInstance()->Destroy();
    LuaManager::ResetForTests();
    engine::Engine::ResetForTests();
    state.ResumeTiming();
  }
  state.counters["worst_frame_ms"] = worstMs;
  // The total is divided by the iterations: 240 frames over 20 loads would be reported as 12.
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  fs::remove_all(dir);
}
// The count is fixed because the worst frame is a maximum, which tends to grow with the number of
// loads; equal counts keep runs comparable.
BENCHMARK(BM_FileList100)->Unit(benchmark::kMillisecond)->Iterations(20);

// sproto.core from Lua: a request encoded and packed, then unpacked and decoded.
void BM_SprotoCoreRoundTrip(benchmark::State& state) {
  Quiet();
  engine::LuaState s;
  // Has to come before the script, which starts by requiring sproto.core.
  s.OpenNativeLibraries();
  // The header and the body are encoded separately and joined before packing. Decoding the header
  // also returns how many bytes it used, and as Lua strings count from 1 the body starts at used +
  // 1.
  s.DoString(R"(
    local core = require 'sproto.core'
    local sp = core.newproto(core.parse('.package { type 0 : integer session 1 : integer }\n'
      .. 'sayhello 1 { request { what 0 : string } response { error_code 0 : integer msg 1 : string } }'))
    local pkg = core.querytype(sp, 'package')
    local _, req = core.protocol(sp, 'sayhello')
    function RoundTrip(n)
      for i = 1, n do
        local blob = core.pack(core.encode(pkg, { type = 1, session = i }) .. core.encode(req, { what = 'hello' }))
        local un = core.unpack(blob)
        local h, used = core.decode(pkg, un)
        core.decode(req, un:sub(used + 1))
      end
    end
  )");
  engine::LuaFunction f = s.GetFunction("RoundTrip", true);
  const int batch = 1000;
  // The loop over the batch runs inside Lua, so the cost of entering Lua from C++ is spread over
  // 1000 round trips.
  for (auto _ : state) f.Call({batch});
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SprotoCoreRoundTrip);

// sproto.core encode and decode of the ~600-byte mixed record of the codec bench (bytes are
// its encoded size).  One core: taskset -c 2 build/bench/hs_script_bench --benchmark_filter=Record
const char kRecordScript[] = R"(
  local core = require 'sproto.core'
  local sp = core.newproto(core.parse([[
    .Item { id 0 : integer  name 1 : string  count 2 : integer  price 3 : double  owner 4 : integer }
    .Record {
      id 0 : integer  name 1 : string  level 2 : integer  coins 3 : integer  online 4 : boolean
      motto 5 : string  items 6 : *Item  scores 7 : *integer  uid 8 : integer
    }
  ]]))
  local T = core.querytype(sp, 'Record')
  local value = { id = 1234567, name = 'player_of_the_hide_and_seek', level = 42, coins = 98765432100,
                  online = true, motto = string.rep('m', 16), uid = -77, items = {}, scores = {} }
  for i = 0, 7 do
    value.items[#value.items + 1] = { id = 100000 + i * 7919, name = 'prop_' .. (i * 31), count = i,
                                      price = 9.99 * i, owner = 5000000 + i }
  end
  for i = 0, 11 do value.scores[#value.scores + 1] = i * 1000003 end
  Encoded = core.encode(T, value)
  function EncodeRecord(n) for _ = 1, n do core.encode(T, value) end end
  function DecodeRecord(n) local blob = Encoded for _ = 1, n do core.decode(T, blob) end end
)";

// Shared body of the two record benchmarks. The function name must be a global of kRecordScript
// that takes a repeat count. The record is encoded once while the script loads, so decoding reads
// the same blob each time.
void RecordBench(benchmark::State& state, const char* function) {
  Quiet();
  engine::LuaState s;
  s.OpenNativeLibraries();
  s.DoString(kRecordScript);
  auto size = s.DoString("return #Encoded");
  // The length comes back as the script's first result. If there is no result the size is 0, and
  // the throughput then reads as zero.
  const int64_t bytes = size && !size->empty() ? (*size)[0].AsInt() : 0;
  engine::LuaFunction f = s.GetFunction(function, true);
  const int batch = 1000;
  for (auto _ : state) f.Call({batch});
  // Each iteration handles the record 1000 times, so a record of 600 bytes would count as 600000
  // bytes.
  state.SetBytesProcessed(state.iterations() * batch * bytes);
  state.counters["encoded_bytes"] = double(bytes);
}
void BM_SprotoCoreEncodeRecord(benchmark::State& state) { RecordBench(state, "EncodeRecord"); }
void BM_SprotoCoreDecodeRecord(benchmark::State& state) { RecordBench(state, "DecodeRecord"); }
BENCHMARK(BM_SprotoCoreEncodeRecord);
BENCHMARK(BM_SprotoCoreDecodeRecord);

}  // namespace

BENCHMARK_MAIN();
