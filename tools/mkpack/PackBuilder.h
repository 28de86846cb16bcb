#pragma once
// Builds an update pack: a zip of every file under a folder of changed content (paths kept
// relative, as the game extracts them into its update folder), and the pack's entry of the
// update list (resVersion, md5, size, url).  Also adds entries to a list file and signs it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mkpack {

struct PackEntry {
  std::string resVersion;
  std::string md5;
  std::int64_t size = 0;
  std::string url;
  nlohmann::json ToJson() const;
};

// Zips the regular files under `srcDir` (sorted by path; links and special files are left out
// with a warning) into `outZip`, replacing it.  False with `error` on failure.
bool BuildPack(const std::string& srcDir, const std::string& outZip, std::string* error);
// The list entry of a pack file already built.
std::optional<PackEntry> MakeEntry(const std::string& zipPath, const std::string& resVersion, const std::string& url,
                                   std::string* error);
// Adds `entry` to the list file (created when missing) under the entry of `appVersion`
// (created with `appUrl` when missing).  A pack of the same resVersion is replaced.
bool AddToList(const std::string& listPath, const std::string& appVersion, const std::string& appUrl,
               const PackEntry& entry, std::string* error);
// Writes the detached signature of the list file's exact bytes to <listPath>.sig (base64).
bool SignList(const std::string& listPath, const std::string& privateKeyPemPath, std::string* error);

}  // namespace mkpack
