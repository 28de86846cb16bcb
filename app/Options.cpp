#include "app/Options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

const char* Options::Usage() {
  return "usage: hideseek [--headless] [--frames N] [--seed N] [--data-dir DIR] [--config FILE]\n"
         "                [--mode random|escape|butcher|multiplay|singleton|hide] [--autoplay] [--matches K]\n"
         "                [--screens] [--backend URL] [--update-url URL] [--screenshot FILE] [--lang 0|1|2]\n"
         "                [--content-dir DIR] [--trace FILE] [--size WxH]\n";
}

bool Options::Parse(int argc, char** argv, std::string& error) {
  auto number = [&](int& i, const char* name, long long& out) {
    if (i + 1 >= argc) {
      error = std::string(name) + " needs a value";
      return false;
    }
    char* end = nullptr;
    out = std::strtoll(argv[++i], &end, 10);
    if (!end || *end || out < 0) {
      error = std::string(name) + " needs a non-negative number, not \"" + argv[i] + "\"";
      return false;
    }
    return true;
  };
  auto text = [&](int& i, const char* name, std::string& out) {
    if (i + 1 >= argc) {
      error = std::string(name) + " needs a value";
      return false;
    }
    out = argv[++i];
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    long long n = 0;
    if (a == "--headless") headless = true;
    else if (a == "--autoplay") autoplay = true;
    else if (a == "--screens") screens = true;
    else if (a == "--frames") { if (!number(i, "--frames", frames)) return false; }
    else if (a == "--seed") { if (!number(i, "--seed", n)) return false; seed = static_cast<unsigned long long>(n); seedGiven = true; }
    else if (a == "--matches") { if (!number(i, "--matches", n)) return false; matches = static_cast<int>(n); }
    else if (a == "--lang") { if (!number(i, "--lang", n)) return false; if (n > 2) { error = "--lang must be 0, 1 or 2"; return false; } lang = static_cast<int>(n); }
    else if (a == "--mode") { if (!text(i, "--mode", mode)) return false; }
    else if (a == "--data-dir") { if (!text(i, "--data-dir", dataDir)) return false; }
    else if (a == "--content-dir") { if (!text(i, "--content-dir", contentDir)) return false; }
    else if (a == "--config") { if (!text(i, "--config", configFile)) return false; }
    else if (a == "--backend") { if (!text(i, "--backend", backend)) return false; }
    else if (a == "--update-url") { if (!text(i, "--update-url", updateUrl)) return false; }
    else if (a == "--size") {
      std::string v;
      if (!text(i, "--size", v)) return false;
      int w = 0, h = 0;
      char x = 0, rest = 0;
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 64 || h < 64 ||
          w > 8192 || h > 8192) {
        error = "--size needs WIDTHxHEIGHT between 64 and 8192, not \"" + v + "\"";
        return false;
      }
      width = w;
      height = h;
    }
    else if (a == "--trace") { if (!text(i, "--trace", trace)) return false; }
    else if (a == "--screenshot") { if (!text(i, "--screenshot", screenshot)) return false; }
    else if (a == "--help" || a == "-h") { error = "help"; return false; }
    else {
      error = "unknown option " + std::string(a);
      return false;
    }
  }
  return true;
}
