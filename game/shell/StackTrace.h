#pragma once
// A stack trace of the caller, one frame per line (symbols as the platform gives them), for
// error logs of caught failures.
#include <string>

std::string StackTrace();
