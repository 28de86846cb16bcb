// mkpack: builds an update pack and its list entry from a folder of changed content.
//
//   mkpack --src DIR --out PACK.zip --res-version V --url URL
//          [--list LIST.json --app-version A [--app-url U] (--sign-key KEY.pem | --unsigned)]
//   mkpack --sign LIST.json --sign-key KEY.pem
//
// Prints the pack's list entry ({"resVersion", "md5", "size", "url"}) on stdout.  With --list
// the entry is added to that update list under application version A and the list is signed
// (LIST.json.sig) with the private key, for games configured with the matching public key (the
// shipped configuration carries one, so an unsigned list is only for a game whose
// update_public_key is set empty: --unsigned says so).
#include <cstdio>
#include <map>
#include <string>

#include "tools/mkpack/PackBuilder.h"

namespace {

int Usage() {
  std::fputs(
      "usage: mkpack --src DIR --out PACK.zip --res-version V --url URL\n"
      "              [--list LIST.json --app-version A [--app-url U] (--sign-key KEY.pem | --unsigned)]\n"
      "       mkpack --sign LIST.json --sign-key KEY.pem\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> a;
  bool unsignedList = false;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    if (k == "--unsigned") {
      unsignedList = true;
      continue;
    }
    if (k.rfind("--", 0) != 0 || i + 1 >= argc) return Usage();
    a[k.substr(2)] = argv[++i];
  }
  std::string error;
  if (a.count("sign")) {
    if (!a.count("sign-key")) return Usage();
    if (!mkpack::SignList(a["sign"], a["sign-key"], &error)) {
      std::fprintf(stderr, "mkpack: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  for (const char* need : {"src", "out", "res-version", "url"})
    if (!a.count(need)) return Usage();
  if (a.count("list") && !a.count("app-version")) return Usage();
  if (a.count("list") && a.count("sign-key") == unsignedList) {
    std::fputs("mkpack: a list is signed (--sign-key KEY.pem) unless --unsigned is given, not both\n", stderr);
    return Usage();
  }

  if (!mkpack::BuildPack(a["src"], a["out"], &error)) {
    std::fprintf(stderr, "mkpack: %s\n", error.c_str());
    return 1;
  }
  auto entry = mkpack::MakeEntry(a["out"], a["res-version"], a["url"], &error);
  if (!entry) {
    std::fprintf(stderr, "mkpack: %s\n", error.c_str());
    return 1;
  }
  if (a.count("list")) {
    if (!mkpack::AddToList(a["list"], a["app-version"], a["app-url"], *entry, &error)) {
      std::fprintf(stderr, "mkpack: %s\n", error.c_str());
      return 1;
    }
    if (!unsignedList && !mkpack::SignList(a["list"], a["sign-key"], &error)) {
      std::fprintf(stderr, "mkpack: %s\n", error.c_str());
      return 1;
    }
  }
  std::printf("%s\n", entry->ToJson().dump().c_str());
  return 0;
}
