/*
 * Gives a test a database path built from its tag and process id, with leftovers of that name
 * deleted first.
 */
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/server_api/StoreTarget.h"

std::string NewStoreTarget(const std::string& tag, std::string&) {
  auto path = std::filesystem::temp_directory_path() / ("hs_store_" + tag + "_" + std::to_string(getpid()) + ".db");
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  // Removed when the suite's process ends.
  static std::vector<std::string> made;
  // Declared after `made`, so it is destroyed before it and its destructor still has a live list.
  static struct Cleanup {
    ~Cleanup() {
      for (auto& p : made)
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(p + suffix);
    }
  } cleanup;
  made.push_back(path.string());
  return path.string();
}
