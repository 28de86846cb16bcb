#pragma once
// The game's texts and log lines are formatted by the engine's one formatting helper.
#include "engine/core/Format.h"

using engine::Format;
using engine::FormatArg;
using engine::FormatArgs;
