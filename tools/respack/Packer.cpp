/*
 * Turns asset folders, configuration tables and built-in files into the output tree: one zip per
 * top-level asset folder plus a configuration package under res, and loose copies under builtin.
 * Run collects and validates the assets and tables in memory before it writes the first package,
 * so a fault in them leaves the old output untouched. Built-in files are read and checked one by
 * one after that. Files whose bytes did not change are not rewritten, which relies on BuildZip
 * giving the same bytes for the same input. Output that no longer has a source is deleted last.
 */
#include "tools/respack/Packer.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/WholeFile.h"
#include "engine/xml/Xml.h"

namespace fs = std::filesystem;

namespace respack {
namespace {

// Compares whole contents; a target that cannot be read counts as changed. `changed` is set before
// the write, so it is meaningful only when the result is true.
bool WriteIfChanged(const fs::path& p, const std::string& bytes, bool& changed, std::string& error) {
  const auto old = engine::ReadWholeFile(p);
  changed = !(old && *old == bytes);
  if (!changed) return true;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  // The temporary file sits beside the target, so the rename stays within one folder.
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) {
      error = "cannot write " + tmp.string();
      return false;
    }
  }
  fs::rename(tmp, p, ec);  // readers never see a half-written package
  if (ec) {
    error = "cannot replace " + p.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// of non-ASCII names can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The extension in lower case with its dot: "ui/Icon.PNG" gives ".png". A dot before the last
// slash belongs to a folder, so "a.b/file" gives an empty string.
std::string Ext(const std::string& name) {
  auto dot = name.find_last_of('.');
  auto slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(name.substr(dot));
}

// Files of a folder as sorted relative paths (hidden files and editor leftovers skipped).
std::vector<std::string> ListFiles(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder yields an empty list, not an error, so callers treat it like a folder without
  // files.
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string rel = fs::relative(it->path(), root, ec).generic_string();
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || name.back() == '~' || Ext(name) == ".tmp") continue;
    out.push_back(rel);
  }
  // Gives a fixed order whatever the file system returns; the configuration package takes its
  // entry order from here.
  std::sort(out.begin(), out.end());
  return out;
}

// Content faults are caught at build time, not in front of a player.
bool Validate(const std::string& name, const std::string& bytes, std::string& error) {
  // The extension alone picks the parser, and .bytes files must hold XML. Other types, such as
  // .png, pass unchecked.
  const std::string ext = Ext(name);
  if (ext == ".xml" || ext == ".bytes") {
    std::string why;
    if (!engine::XmlDocument::Parse(bytes, &why)) {
      error = name + ": malformed XML: " + why;
      return false;
    }
  } else if (ext == ".prefab" || ext == ".json" || ext == ".spriteatlas" || ext == ".mat" || ext == ".anim" || ext == ".controller") {
    if (nlohmann::json::parse(bytes, nullptr, false).is_discarded()) {
      error = name + ": malformed JSON";
      return false;
    }
  }
  return true;
}

}  // namespace

// Maps an asset path to its package by the first folder: "UI/Icons/a.png" gives "ui.bundle". Paths
// without a folder, such as "a.png" or "/a.png", give an empty string. Folders that differ only in
// case share a package.
std::string PackageOf(const std::string& uri) {
  auto slash = uri.find('/');
  if (slash == std::string::npos || slash == 0) return {};
  return Lower(uri.substr(0, slash)) + ".bundle";
}

// Builds the archive in memory, using a growing libzip buffer as its target. `zipBytes` is filled
// only at the end, after the archive has been closed.
bool BuildZip(const std::vector<std::pair<std::string, std::string>>& entries, std::string& zipBytes, std::string& error) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  if (!src) {
    error = zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    return false;
  }
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &zerr);
  if (!z) {
    error = zip_error_strerror(&zerr);
    zip_source_free(src);
    zip_error_fini(&zerr);
    return false;
  }
  // The open archive owns `src` and would release it on close. This extra reference keeps the
  // buffer alive for reading back, and each exit from here on must free it once.
  zip_source_keep(src);
  for (const auto& [name, bytes] : entries) {
    // The final 0 tells libzip not to free the bytes. It only borrows them, so `entries` must stay
    // unchanged until zip_close.
    zip_source_t* data = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    zip_int64_t idx = data ? zip_file_add(z, name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      if (data) zip_source_free(data);
      error = std::string("cannot add ") + name + ": " + zip_strerror(z);
      zip_discard(z);
      zip_source_free(src);
      return false;
    }
    // Already-compressed formats are stored as they are; fixed times keep output reproducible.
    const std::string ext = Ext(name);
    zip_set_file_compression(z, zip_uint64_t(idx), ext == ".png" || ext == ".ogg" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(z, zip_uint64_t(idx), 315532800 + 86400, 0);  // 1980-01-02
  }
  if (zip_close(z) != 0) {
    error = std::string("cannot finish the zip: ") + zip_strerror(z);
    zip_discard(z);
    zip_source_free(src);
    return false;
  }
  // After the close the buffer holds the finished archive; its size is needed first to make room
  // for the read.
  zip_stat_t st;
  if (zip_source_stat(src, &st) != 0 || zip_source_open(src) != 0) {
    error = "cannot read the finished zip";
    zip_source_free(src);
    return false;
  }
  zipBytes.resize(std::size_t(st.size));
  zip_int64_t got = zip_source_read(src, zipBytes.data(), st.size);
  zip_source_close(src);
  zip_source_free(src);
  if (got < 0 || zip_uint64_t(got) != st.size) {
    error = "short read of the finished zip";
    return false;
  }
  return true;
}

// Adds to the counters and package list in `report` without resetting them; after a failure they
// show what was done up to that point.
bool Run(const Options& opt, Report& report, std::string& error) {
  // uri -> source file, over every root; a uri found twice is a content fault.
  std::map<std::string, fs::path> sources;
  for (const auto& root : opt.resRoots) {
    for (const auto& rel : ListFiles(root)) {
      if (PackageOf(rel).empty()) {
        // No first path segment names no package: the game could never load it.
        std::fprintf(stderr, "respack: leaving out %s/%s (assets live in a folder: <Folder>/<file>)\n", root.c_str(), rel.c_str());
        continue;
      }
      // PackageOf lower-cases the name, so a folder called Normal_Cfg is caught as well. Without
      // this check its files would end up among the tables below.
      if (PackageOf(rel) == "normal_cfg.bundle") {
        error = "asset folder " + rel.substr(0, rel.find('/')) + " would overwrite the configuration package";
        return false;
      }
      // emplace keeps the first entry when the key exists, so `it` still names the earlier source
      // for the message.
      auto [it, fresh] = sources.emplace(rel, fs::path(root) / rel);
      if (!fresh) {
        error = "asset " + rel + " is in both " + it->second.string() + " and " + (fs::path(root) / rel).string();
        return false;
      }
    }
  }
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> packages;
  for (const auto& [uri, file] : sources) {
    auto bytes = engine::ReadWholeFile(file);
    if (!bytes) {
      error = "cannot read " + file.string();
      return false;
    }
    if (!Validate(uri, *bytes, error)) return false;
    // Only the package name is lower-cased: "UI/a.png" goes into ui.bundle as
    // "Assets/GameRes/UI/a.png". `sources` is sorted, so the entries are too.
    packages[PackageOf(uri)].emplace_back("Assets/GameRes/" + uri, std::move(*bytes));
  }
  // Creates the package even if there are no tables. The reference stays valid because std::map
  // does not move its elements.
  auto& cfg = packages["normal_cfg.bundle"];
  for (const auto& rel : ListFiles(opt.cfgDir)) {
    auto bytes = engine::ReadWholeFile(fs::path(opt.cfgDir) / rel);
    if (!bytes) {
      error = "cannot read table " + rel;
      return false;
    }
    if (!Validate(rel, *bytes, error)) return false;
    cfg.emplace_back("Assets/GameRes/Config/" + rel, std::move(*bytes));
  }

  const fs::path resOut = fs::path(opt.outDir) / "res";
  std::error_code ec;
  fs::create_directories(resOut, ec);
  if (ec) {
    error = "cannot create " + resOut.string() + ": " + ec.message();
    return false;
  }
  std::set<std::string> produced;
  for (const auto& [name, entries] : packages) {
    std::string zipBytes;
    if (!BuildZip(entries, zipBytes, error)) {
      error = name + ": " + error;
      return false;
    }
    bool changed = false;
    if (!WriteIfChanged(resOut / name, zipBytes, changed, error)) return false;
    (changed ? report.packagesWritten : report.packagesUnchanged)++;
    // Unchanged packages are recorded too, or the clean-up below would delete them.
    produced.insert(name);
    report.packages.push_back(name);
  }
  // Packages of folders that no longer exist would still be found by the game.
  for (auto it = fs::directory_iterator(resOut, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".bundle" && !produced.count(it->path().filename().string())) fs::remove(it->path(), ec);

  const fs::path builtinOut = fs::path(opt.outDir) / "builtin";
  std::set<std::string> builtinFiles;
  for (const auto& rel : ListFiles(opt.builtinDir)) {
    auto bytes = engine::ReadWholeFile(fs::path(opt.builtinDir) / rel);
    if (!bytes) {
      error = "cannot read built-in " + rel;
      return false;
    }
    if (!Validate(rel, *bytes, error)) return false;
    bool changed = false;
    if (!WriteIfChanged(builtinOut / rel, *bytes, changed, error)) return false;
    if (changed) ++report.builtinCopied;
    // Recorded whether copied or not, since the last loop removes whatever is absent from this
    // set.
    builtinFiles.insert(rel);
  }
  // Goes by ListFiles again, so hidden and .tmp files in the output stay, as do folders left
  // empty.
  for (const auto& rel : ListFiles(builtinOut))
    if (!builtinFiles.count(rel)) fs::remove(builtinOut / rel, ec);
  return true;
}

}  // namespace respack
