// Stored preferences: any bytes as the preferences file, and any sequence of setter calls.
// What loads must save and load back to the same file (nothing lost or changed on the way), and
// every value a setter accepted must read back exactly after a save and a reload.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>

#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;

namespace {
std::string g_file;

std::string ReadAll() {
  std::ifstream in(g_file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Forces a save of whatever is loaded.
std::string Resave() {
  PlayerPrefs::SetInt("\x01fz", 0);
  PlayerPrefs::DeleteKey("\x01fz");
  if (!PlayerPrefs::Save()) std::abort();
  return ReadAll();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  // tmpfs where there is one: every save syncs, and a disk would make that the whole cost.
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  auto dir = base / ("hs_prefs_fuzz_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  g_file = (dir / "prefs.json").string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::error_code ec;
  fs::remove(g_file + ".corrupt", ec);
  if (data[0] & 1) {
    {
      std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    PlayerPrefs::Open(g_file);
    std::string first = Resave();
    PlayerPrefs::Open(g_file);
    if (Resave() != first) std::abort();  // a reload changed what was stored
    return 0;
  }
  fs::remove(g_file, ec);
  PlayerPrefs::Open(g_file);
  FuzzedDataProvider in(data + 1, size - 1);
  using Value = std::variant<int, float, std::string>;
  std::map<std::string, Value> expected;
  while (in.remaining_bytes() > 0) {
    std::string key = in.ConsumeRandomLengthString(12);
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: {
        int v = in.ConsumeIntegral<int>();
        PlayerPrefs::SetInt(key, v);
        if (PlayerPrefs::HasKey(key) && PlayerPrefs::GetInt(key, v ^ 1) == v) expected[key] = v;
        break;
      }
      case 1: {
        float v = in.ConsumeFloatingPoint<float>();
        if (in.ConsumeBool()) {
          uint32_t bits = in.ConsumeIntegral<uint32_t>();
          std::memcpy(&v, &bits, sizeof v);
        }
        PlayerPrefs::SetFloat(key, v);
        float now = PlayerPrefs::GetFloat(key, 0);
        if (std::isfinite(v) && PlayerPrefs::HasKey(key) && std::memcmp(&now, &v, sizeof v) == 0) expected[key] = v;
        break;
      }
      case 2: {
        std::string v = in.ConsumeRandomLengthString(24);
        PlayerPrefs::SetString(key, v);
        if (PlayerPrefs::HasKey(key) && PlayerPrefs::GetString(key, v + "?") == v) expected[key] = v;
        break;
      }
      default:
        PlayerPrefs::DeleteKey(key);
        expected.erase(key);
        break;
    }
  }
  if (!PlayerPrefs::Save()) std::abort();
  PlayerPrefs::Open(g_file);
  for (auto& [key, value] : expected) {
    if (auto* i = std::get_if<int>(&value)) {
      if (PlayerPrefs::GetInt(key, *i ^ 1) != *i) std::abort();
    } else if (auto* f = std::get_if<float>(&value)) {
      float back = PlayerPrefs::GetFloat(key, 0);
      if (std::memcmp(&back, f, sizeof back) != 0) std::abort();
    } else if (PlayerPrefs::GetString(key, "\x02") != std::get<std::string>(value)) {
      std::abort();
    }
  }
  return 0;
}
