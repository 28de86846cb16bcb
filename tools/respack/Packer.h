#pragma once
// The content packer: asset packages (one per first path segment, plus the configuration
// package of XML tables) and the built-in resources, written into the installed content folder.
#include <string>
#include <vector>

namespace respack {

struct Options {
  std::vector<std::string> resRoots;  // folders whose files are packaged under their uri
  std::string cfgDir;                 // XML tables for normal_cfg.bundle
  std::string builtinDir;             // built-in resources, installed as files
  std::string outDir;                 // the installed content folder (gets res/ and builtin/)
};

struct Report {
  int packagesWritten = 0;   // rewritten because their content changed
  int packagesUnchanged = 0;
  int builtinCopied = 0;
  std::vector<std::string> packages;  // every package file name produced
};

// The package name for a uri (first segment, lower case, + ".bundle"); empty without "/".
std::string PackageOf(const std::string& uri);

// Packs everything; false with `error` on the first problem (a malformed table or template, a
// uri claimed by two roots, an unwritable folder).  Output is deterministic: the same input
// gives byte-identical packages.
bool Run(const Options& opt, Report& report, std::string& error);

// Builds one zip in memory from (entry name, bytes) pairs, in the order given.
bool BuildZip(const std::vector<std::pair<std::string, std::string>>& entries, std::string& zipBytes, std::string& error);

}  // namespace respack
