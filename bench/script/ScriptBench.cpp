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

void Quiet() { engine::Log::SetConsole(false); }

// LuaManager.CallFunction of a trivial function, with and without arguments.
void BM_CallFunction(benchmark::State& state) {
  Quiet();
  LuaManager* mgr = LuaManager::instance();
  mgr->lua->DoString("Main = { Nop = function() end, Add = function(a, b) return a + b end }");
  const bool withArgs = state.range(0) != 0;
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
  engine::LuaFunction f = mgr->GetFunction("Nop", true);
  for (auto _ : state) benchmark::DoNotOptimize(f.Call());
  state.SetItemsProcessed(state.iterations());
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
  LuaLooper::GetInstance()->OnInit(mgr->GetState());
  AppFacade* facade = AppFacade::Instance();
  for (auto _ : state) {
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
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string list;
  for (int i = 0; i < 100; ++i) {
    std::string name = "Module" + std::to_string(i);
    std::ofstream(dir / (name + ".lua")) << name << " = {}\n"
                                         << "for i = 1, 50 do " << name << "['f' .. i] = function(x) return x * i end end\n"
                                         << "function " << name << ".Init() return #" << name << " end\n";
    list += name + ".lua\n";  // with CR LF the empty entries between take batch slots too
  }
  std::ofstream(dir / "LuaFileList.lua") << list;
  double worstMs = 0;
  long frames = 0;
  for (auto _ : state) {
    engine::ScriptLoader::Reset();
    engine::ScriptLoader::AddSearchPath(dir.string());
    bool done = false;
    auto t0 = std::chrono::steady_clock::now();
    LuaManager::instance()->InitStart([&] { done = true; });
    worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    while (!done) {
      auto f0 = std::chrono::steady_clock::now();
      engine::Engine::Frame(1.0f / 30);
      worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
      ++frames;
    }
    state.PauseTiming();
    LuaLooper::GetInstance()->Destroy();
    LuaManager::ResetForTests();
    engine::Engine::ResetForTests();
    state.ResumeTiming();
  }
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  fs::remove_all(dir);
}
BENCHMARK(BM_FileList100)->Unit(benchmark::kMillisecond)->Iterations(20);

// sproto.core from Lua: a request encoded and packed, then unpacked and decoded.
void BM_SprotoCoreRoundTrip(benchmark::State& state) {
  Quiet();
  engine::LuaState s;
  s.OpenNativeLibraries();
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
  for (auto _ : state) f.Call({batch});
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SprotoCoreRoundTrip);

}  // namespace

BENCHMARK_MAIN();
