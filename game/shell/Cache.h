#pragma once
// A small persistent store for scripts on top of the stored preferences: plain strings by key,
// and named strings grouped in a JSON list under one key.
#include <string>

class Cache {
 public:
  static std::string Get(const std::string& cacheKey, const std::string& defaultValue);
  static void Set(const std::string& cacheKey, const std::string& value);
  static std::string JsonGet(const std::string& cacheKey, const std::string& jsonKey, const std::string& defaultValue);
  static void JsonSet(const std::string& cacheKey, const std::string& jsonKey, const std::string& value);
  static void JsonClear(const std::string& cacheKey);
};
