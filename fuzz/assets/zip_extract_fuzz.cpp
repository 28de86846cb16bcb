// Zip extraction into a sandbox: any bytes as an update pack, opened and every entry extracted
// into box/out.  Traps (aborts) when anything lands outside box/out, when a link or special
// file appears, or when a temporary file is left behind; the sandbox is emptied each run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/ZipExtract.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace {
fs::path g_box;  // holds pack.zip and out/ only

[[noreturn]] void Trap(const std::string& why) {
  std::fprintf(stderr, "zip_extract_fuzz: %s\n", why.c_str());
  std::abort();
}

void CheckSandbox(int entries) {
  for (const auto& e : fs::directory_iterator(g_box)) {
    auto name = e.path().filename().string();
    if (name != "pack.zip" && name != "out") Trap("wrote outside the destination: " + e.path().string());
  }
  if (!fs::exists(g_box / "out")) return;
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(g_box / "out"); it != fs::recursive_directory_iterator(); ++it) {
    auto st = it->symlink_status();
    if (fs::is_symlink(st)) Trap("left a link: " + it->path().string());
    if (!fs::is_regular_file(st) && !fs::is_directory(st)) Trap("left a special file: " + it->path().string());
    if (fs::is_regular_file(st)) ++files;
    auto name = it->path().filename().string();
    if (name.find(".tmp") != std::string::npos || name.find(".part") != std::string::npos)
      Trap("left a temporary file: " + it->path().string());
  }
  if (files > entries) Trap("more files than entries");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  g_box = fs::temp_directory_path() / ("hs_zip_fuzz_" + std::to_string(::getpid())) / "box";
  fs::remove_all(g_box.parent_path());
  fs::create_directories(g_box);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_box / "pack.zip", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine::ZipExtractor z;
  int entries = 0;
  if (z.Open((g_box / "pack.zip").string())) {
    entries = z.EntryCount();
    for (int i = 0; i < entries; ++i) {
      if (!engine::ZipExtractor::IsSafeEntryName(z.EntryName(i))) Trap("opened with an unsafe entry " + z.EntryName(i));
      z.Extract(i, (g_box / "out").string());
    }
    z.Close();
  }
  CheckSandbox(entries);
  std::error_code ec;
  fs::remove_all(g_box / "out", ec);
  return 0;
}
