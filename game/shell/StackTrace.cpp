/*
 * Joins the symbol lines of up to 32 frames.
 */
#include "game/shell/StackTrace.h"

#include <execinfo.h>

#include <cstdlib>

std::string StackTrace() {
  void* frames[32];
  int n = backtrace(frames, 32);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 1; names && i < n; ++i) {  // frame 0 is this function
    out += names[i];
    out += '\n';
  }
  // One block holds the array and its strings.
  std::free(names);
  return out;
}
