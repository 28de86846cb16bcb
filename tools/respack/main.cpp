// respack: packs the game's content into the installed content folder.
//   respack --out SHARE_DIR --cfg TABLES_DIR --builtin BUILTIN_DIR --res ROOT [--res ROOT ...]
//           [--stamp FILE]
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/respack/Packer.h"

// Reads option and value pairs, hands them to Run and turns the outcome into an exit code: 2 for a
// bad command line, 1 when packing fails, 0 on success. Here only --out is required; --res adds a
// root each time, while for the other options the last value wins.
int main(int argc, char** argv) {
  respack::Options opt;
  std::string stamp;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Checked before the name, so a lone unknown option at the end also reports a missing value.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "respack: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--out") opt.outDir = v;
    else if (a == "--cfg") opt.cfgDir = v;
    else if (a == "--builtin") opt.builtinDir = v;
    else if (a == "--res") opt.resRoots.push_back(v);
    else if (a == "--stamp") stamp = v;
    else {
      std::fprintf(stderr, "respack: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (opt.outDir.empty()) {
    std::fprintf(stderr, "usage: respack --out DIR --cfg DIR --builtin DIR --res DIR... [--stamp FILE]\n");
    return 2;
  }
  respack::Report report;
  std::string error;
  if (!respack::Run(opt, report, error)) {
    std::fprintf(stderr, "respack: %s\n", error.c_str());
    return 1;
  }
  std::printf("respack: %zu packages (%d rewritten), %d built-in files updated\n", report.packages.size(),
              report.packagesWritten, report.builtinCopied);
  // Reached only after Run succeeds, so a failed run leaves an earlier stamp untouched.
  if (!stamp.empty()) std::ofstream(stamp, std::ios::trunc) << "ok\n";
  return 0;
}
