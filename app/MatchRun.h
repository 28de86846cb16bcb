#pragma once
// `--autoplay --mode NAME`: one match played by the bot, straight into the match scene.
#include "app/Options.h"
#include "engine/platform/Platform.h"

// True (with the files at fault on stderr) when the start-up found the content unplayable.
bool ContentUnplayable();
// Loads the content and the match scene and puts the bot in; false when the content cannot be
// played or the scene is missing.
bool StartAutoplayMatch();
// Plays one match and prints its result line; returns the process exit code.
int RunAutoplayMatch(engine::Platform& platform, const Options& options);
