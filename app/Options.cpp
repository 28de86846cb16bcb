/*
 * Turns the command line into the fields of Options and holds the usage text. Parse walks the
 * words once, and two local helpers fetch an option's value, one as a bounded whole number and one
 * as plain text. Checks on a single value happen in its branch; the one rule that joins several
 * options waits until all words are read.
 */
#include "app/Options.h"

#include <climits>
#include <optional>
#include <string_view>

#include "engine/core/WholeNumber.h"

// Adjacent literals join into one string, so each line carries its own line break. A new option
// needs a line here as well as a branch in Parse.
const char* Options::Usage() {
  // The README carries this list word for word.
  return "usage: hideseek [options]\n"
         "  --headless         no window, a fixed 1/30 s frame time (chosen anyway when there is no display);\n"
         "                     needs --autoplay or --frames N, since nothing else would end the run\n"
         "  --frames N         stop after N frames (N >= 1; without it: when the game quits)\n"
         "  --seed N           seed of the game's random numbers (the same seed plays the same match)\n"
         "  --lang 0|1|2       language: 0 simplified Chinese, 1 traditional Chinese, 2 English\n"
         "  --data-dir DIR     preferences and the embedded backend's database\n"
         "                     (default $XDG_DATA_HOME/hideseek, else ~/.local/share/hideseek)\n"
         "  --content-dir DIR  the packed content (default: share/hideseek of the build)\n"
         "  --config FILE      settings over config/hideseek.json\n"
         "  --backend URL      this backend instead of the embedded one\n"
         "  --update-url URL   run the hot update from this list before the start-up\n"
         "  --autoplay         the bot plays: consent, login, the matches, back to the main screen, quit\n"
         "  --mode NAME        random, escape, butcher, multiplay, singleton or hide: what the bot plays\n"
         "  --matches K        how many matches the bot plays (default 1)\n"
         "  --screens          the bot also visits the sign-in, wheel, online reward and settings screens\n"
         "  --trace FILE       write a JSON line per second of match time per character to FILE\n"
         "  --quality low|high graphics: low draws blob shadows and no shadow map (stored for later starts)\n"
         "  --render-scale S  the 3D scene's share of the window's width and height, 0.25 to 1, stretched\n"
         "                     under the full-size HUD (stored for the quality; defaults: high 0.7, low 0.5)\n"
         "  --screenshot FILE  render in a window and write the last frame as PNG\n"
         "                     (with --autoplay --mode NAME: straight into a match of that mode)\n"
         "  --form NAME        open the form NAME (a template of builtin/UIForms) over the main screen\n"
         "  --view first|third a match's camera on the player's character in first or third person\n"
         "  --size WxH         the window's size in pixels (default 1280x720)\n"
         "  -h, --help         this list\n";
}

// Stops at the first bad word, leaving the fields set so far as they are. A repeated option
// overwrites its earlier value. Help also returns false, with the word "help" as the error, which
// main tells apart to print the usage on stdout and exit with 0.
bool Options::Parse(int argc, char** argv, std::string& error) {
  // A whole decimal number within [lo, hi]; anything else (signs, spaces, overflow) is an error.
  auto number = [&](int& i, const char* name, unsigned long long lo, unsigned long long hi, unsigned long long& out) {
    if (i + 1 >= argc) {
      error = std::string(name) + " needs a value";
      return false;
    }
    // Stepping i here consumes the value, so the loop goes on with the next option: for "--frames
    // 10" at index 1, i becomes 2 and the loop continues at 3.
    const std::string_view text = argv[++i];
    auto n = engine::ParseWholeNumber(text, lo, hi);
    if (!n) {
      error = engine::WholeNumberError(name, lo, hi, text);
      return false;
    }
    out = *n;
    return true;
  };
  // Takes the next word whatever it is, even an empty one or one that starts with dashes:
  // "--data-dir --headless" names a folder "--headless". Branches that cannot accept an empty
  // value test for it themselves.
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
    // Receives the number before it is narrowed to the field's type. The upper bounds passed below
    // fit those types, for example INT_MAX for matches, so the casts lose nothing. A seed may be
    // 0, which is why seedGiven records that one was named.
    unsigned long long n = 0;
    if (a == "--headless") headless = true;
    else if (a == "--autoplay") autoplay = true;
    else if (a == "--screens") screens = true;
    else if (a == "--frames") { if (!number(i, "--frames", 1, LLONG_MAX, n)) return false; frames = static_cast<long long>(n); }
    else if (a == "--seed") { if (!number(i, "--seed", 0, ULLONG_MAX, n)) return false; seed = n; seedGiven = true; }
    else if (a == "--matches") { if (!number(i, "--matches", 1, INT_MAX, n)) return false; matches = static_cast<int>(n); }
    else if (a == "--lang") { if (!number(i, "--lang", 0, 2, n)) return false; lang = static_cast<int>(n); }
    else if (a == "--mode") {
      if (!text(i, "--mode", mode)) return false;
      // An empty mode stands for "not given", so it is refused here. Whether the name is a known
      // mode is decided later, in SetUpGame.
      if (mode.empty()) { error = "--mode needs a mode name (random, escape, butcher, multiplay, singleton, hide)"; return false; }
    }
    else if (a == "--data-dir") { if (!text(i, "--data-dir", dataDir)) return false; }
    else if (a == "--content-dir") { if (!text(i, "--content-dir", contentDir)) return false; }
    else if (a == "--config") { if (!text(i, "--config", configFile)) return false; }
    else if (a == "--backend") { if (!text(i, "--backend", backend)) return false; }
    else if (a == "--update-url") { if (!text(i, "--update-url", updateUrl)) return false; }
    else if (a == "--size") {
      std::string v;
      if (!text(i, "--size", v)) return false;
      // Splits at the first x: "1280x720" gives 1280 and 720. For "640x480x2" the height text is
      // "480x2", which is no whole number, so the size is refused.
      const size_t x = v.find_first_of("xX");
      const std::string_view whole = v;
      // The npos test matters: without an x, x + 1 wraps round to 0 and both halves would be the
      // whole text, so "800" would pass as 800 by 800.
      auto w = x == std::string::npos ? std::nullopt : engine::ParseWholeNumber(whole.substr(0, x), 64, 8192);
      auto h = x == std::string::npos ? std::nullopt : engine::ParseWholeNumber(whole.substr(x + 1), 64, 8192);
      if (!w || !h) {
        error = "--size needs WIDTHxHEIGHT between 64 and 8192, not \"" + v + "\"";
        return false;
      }
      // Width and height are set together, so main needs to test only the width to know that a
      // size was given.
      width = *w;
      height = *h;
    }
    else if (a == "--trace") { if (!text(i, "--trace", trace)) return false; }
    else if (a == "--screenshot") { if (!text(i, "--screenshot", screenshot)) return false; }
    else if (a == "--quality") {
      if (!text(i, "--quality", quality)) return false;
      // SetUpGame takes any value but "low" as high quality, so a misspelling has to be caught
      // here.
      if (quality != "low" && quality != "high") { error = "--quality must be low or high"; return false; }
    }
    else if (a == "--render-scale") {
      std::string v;
      if (!text(i, "--render-scale", v)) return false;
      char* end = nullptr;
      // strtod sets errno on a range error but does not clear it, so an older value would be
      // mistaken for one.
      errno = 0;
      // end shows how far the number reached: "1.2.3" stops at the second dot and is refused, and
      // so is a lone ".", where nothing is converted. ".5" passes as 0.5.
      double scale = std::strtod(v.c_str(), &end);
      // A plain decimal: no sign, no spaces, no hex or exponent tricks, nothing after it.
      if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos || !end || *end || errno == ERANGE ||
          !(scale >= 0.25 && scale <= 1)) {
        error = "--render-scale needs a number from 0.25 to 1, not \"" + v + "\"";
        return false;
      }
      renderScale = float(scale);
    }
    else if (a == "--form") {
      if (!text(i, "--form", form)) return false;
      // Main reads an empty form as no form asked for, so an empty name would otherwise be ignored
      // silently.
      if (form.empty()) { error = "--form needs the name of a form"; return false; }
    }
    else if (a == "--view") {
      if (!text(i, "--view", view)) return false;
      // Main compares only with "first" and treats the rest as third person.
      if (view != "first" && view != "third") { error = "--view must be first or third"; return false; }
    }
    else if (a == "--help" || a == "-h") { error = "help"; return false; }
    else {
      // Words without dashes end up here too, as there are no positional arguments.
      error = "unknown option " + std::string(a);
      return false;
    }
  }
  // Headless, nothing would ever end the run: say how to make one that does.
  if (headless && !autoplay && frames == 0) {
    // Tested after the loop so that the order of options does not matter. Frames of 0 can only
    // mean that the option was absent, since its lowest accepted value is 1.
    error = "--headless needs --autoplay (the bot plays and quits) or --frames N";
    return false;
  }
  return true;
}
