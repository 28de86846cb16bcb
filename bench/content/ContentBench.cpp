// Content start-up on the shipped content, and the table loader against pugixml alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "engine/assets/Resources.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/NullMixer.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "game/content/AssetBundleMgr.h"
#include "game/content/AudioMgr.h"
#include "game/content/ConfigFile.h"
#include "game/content/I18N.h"
#include "game/content/LanguageMgr.h"
#include "game/content/ResourceManager.h"
#include "game/content/SpriteManager.h"
#include "game/match/config/LevelCfgMgr.h"
#include "game/match/config/PropCfgMgr.h"

namespace {

// Called with timing paused before each start-up iteration, so that the Init calls start over
// instead of finding what the last iteration loaded, and once more after the loop so the
// benchmarks that follow do not inherit the content. A new content singleton used by the start-up
// needs its reset here too, or only the first iteration is cold.
void ResetContent() {
  AssetBundleMgr::ResetForTests();
  ResourceManager::ResetForTests();
  SpriteManager::ResetForTests();
  LanguageMgr::ResetForTests();
  I18N::ResetForTests();
  AudioMgr::ResetForTests();
  LevelCfgMgr::ResetForTests();
  PropCfgMgr::ResetForTests();
  engine::Resources::ResetForTests();
  engine::Engine::ResetForTests();
}

// Everything the start-up does for content, in its order, from a cold process state.
void BM_ContentStartup(benchmark::State& state) {
  const auto data = std::filesystem::temp_directory_path() / "hs_content_bench";
  engine::Application::persistentDataPath = data.string();
  engine::Application::contentPath = HS_SHARE_DIR;
  engine::PlayerPrefs::Open((data / "prefs.json").string());
  engine::AudioMixer::Set(std::make_unique<engine::NullMixer>());
  engine::Log::SetConsole(true, engine::LogType::Warning);
  for (auto _ : state) {
    state.PauseTiming();
    ResetContent();
    state.ResumeTiming();
    AssetBundleMgr::instance().PreloadAssetBundles();
    ResourceManager::instance().Init();
    AudioMgr::instance().Init();
    LanguageMgr::instance().Init();
    // The language is picked after LanguageMgr's Init and before I18N's; keep this place, since
    // the benchmark stands for the start-up's own order.
    LanguageMgr::instance().ChangeLanguageType(0);
    I18N::instance().Init();
    SpriteManager::instance().Init();
    LevelCfgMgr::Instance().Init();
    PropCfgMgr::Instance().Init();
    benchmark::DoNotOptimize(PropCfgMgr::Instance().TypeAllList.size());
  }
  ResetContent();
}
BENCHMARK(BM_ContentStartup)->Unit(benchmark::kMillisecond);

// Row type for the synthetic table. The field names registered below must match the attribute
// names SyntheticTable writes; between them they exercise int, string, float and double
// conversion.
class BenchRow : public ConfigItem {
 public:
  int id = 0;
  std::string name;
  int area = 0;
  int type = 0;
  float speed = 0;
  double weight = 0;
  std::string GetKey() const override { return std::to_string(id); }
  const ConfigClass& GetClass() const override {
    // Built on the first call and shared by all rows, so describing the fields is not a per-row
    // cost.
    static const ConfigClass c = ConfigClass::Of<BenchRow>("BenchRow")
                                     .Field("id", &BenchRow::id)
                                     .Field("name", &BenchRow::name)
                                     .Field("area", &BenchRow::area)
                                     .Field("type", &BenchRow::type)
                                     .Field("speed", &BenchRow::speed)
                                     .Field("weight", &BenchRow::weight);
    return c;
  }
};

const std::string& SyntheticTable() {
  // The lambda runs once, on the first call; later calls return the same string, so both loaders
  // parse identical bytes.
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
    // Ids run from 1 to 10000 without repeats, so every row has its own key. Row 7, for example,
    // gets area 7 % 4 + 1 = 4, type 7 % 3 + 1 = 2, speed 3.200000 and weight 0.007000.
    for (int i = 1; i <= 10000; ++i)
      t += "  <item id=\"" + std::to_string(i) + "\" name=\"prop_" + std::to_string(i) + "\" area=\"" + std::to_string(i % 4 + 1) +
           "\" type=\"" + std::to_string(i % 3 + 1) + "\" speed=\"" + std::to_string(2.5 + (i % 10) * 0.1) + "\" weight=\"" +
           std::to_string(i * 0.001) + "\"/>\n";
    return t + "</root>\n";
  }();
  return text;
}

// Parses the text and fills a new table on each call, so the timing also covers freeing the
// document and the table. The row count is returned to give the caller a result to keep alive.
std::size_t RunConfigFile() {
  auto doc = engine::XmlDocument::Parse(SyntheticTable());
  ConfigFile<BenchRow> table;
  table.InitFile(*doc);
  return table.GetAllItems().Count();
}

std::size_t RunPugixml() {
  pugi::xml_document doc;
  // load_buffer parses a private copy, so the shared text stays intact for the next call.
  doc.load_buffer(SyntheticTable().data(), SyntheticTable().size());
  // Summing the lengths makes the loop really read each name and value. Row 1 adds 50: 25
  // characters of names and 25 of values.
  std::size_t n = 0;
  // Walk every element in document order and read every attribute (name and value) of the
  // "item" ones: the least a table loader must do.
  pugi::xml_node top = doc;
  // A depth-first walk without recursion: down to the first child if there is one, otherwise on to
  // the next sibling, climbing first where a branch has ended.
  for (pugi::xml_node cur = top.first_child(); cur;) {
    if (cur.type() == pugi::node_element && std::strcmp(cur.name(), "item") == 0)
      for (pugi::xml_attribute a = cur.first_attribute(); a; a = a.next_attribute())
        n += std::strlen(a.name()) + std::strlen(a.value());
    if (cur.first_child()) {
      cur = cur.first_child();
      continue;
    }
    while (cur && cur != top && !cur.next_sibling()) cur = cur.parent();
    // After the last item the climb goes through the root element to the document node, which ends
    // the walk.
    if (!cur || cur == top) break;
    cur = cur.next_sibling();
  }
  return n;
}

void BM_ConfigFile10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunConfigFile());
  // Must equal the row count in SyntheticTable for the items-per-second figure to mean rows per
  // second.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ConfigFile10k)->Unit(benchmark::kMillisecond);

void BM_Pugixml10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunPugixml());
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Pugixml10k)->Unit(benchmark::kMillisecond);

// Both in one run, alternating, so the ratio is not skewed by the machine's mood.
void BM_ConfigFileSpeedRatio(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  double cfg = 0, pugi = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(RunPugixml());
    auto t1 = clock::now();
    benchmark::DoNotOptimize(RunConfigFile());
    auto t2 = clock::now();
    // Both totals are in seconds over the same iterations, so the count cancels out in the ratio:
    // 0.2 s for pugixml against 0.4 s for ConfigFile gives 0.5.
    pugi += std::chrono::duration<double>(t1 - t0).count();
    cfg += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["pugixml_ms"] = pugi * 1000 / double(state.iterations());
  state.counters["configfile_ms"] = cfg * 1000 / double(state.iterations());
  // ConfigFile speed relative to pugixml alone (1.0 = as fast; the target is >= 0.5).
  state.counters["speed_ratio"] = pugi / cfg;
}
BENCHMARK(BM_ConfigFileSpeedRatio)->Unit(benchmark::kMillisecond);

}  // namespace


BENCHMARK_MAIN();
