// Reading a whole file: bytes as they are, and nothing for what is not a readable file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/core/WholeFile.h"

namespace fs = std::filesystem;

TEST(WholeFile, ReadsRegularFilesOnly) {
  const fs::path dir = fs::temp_directory_path() / ("hs_wholefile_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  const std::string binary("a\0b\r\n\xff", 6);
  std::ofstream(dir / "binary", std::ios::binary) << binary;
  std::ofstream(dir / "empty", std::ios::binary).flush();
  struct Case {
    const char* name;
    std::optional<std::string> want;
  } cases[] = {
      {"binary", binary},  // no newline translation, NUL kept
      {"empty", std::string()},
      {"missing", std::nullopt},
      {"folder", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::ReadWholeFile(dir / c.name), c.want) << c.name;
  fs::remove_all(dir);
}
