#pragma once
// `--autoplay --mode NAME`: one match played by the bot, straight into the match scene.
#include "app/Options.h"
#include "engine/platform/Platform.h"

// Loads the content and the match scene and puts the bot in; false when the scene is missing.
bool StartAutoplayMatch();
// Plays one match and prints its result line; returns the process exit code.
int RunAutoplayMatch(engine::Platform& platform, const Options& options);
