#pragma once
// Wires the game into the engine: settings, folders, stored preferences, scenes.
#include "app/Options.h"

// Prepares everything before the first frame; false (with a message on stderr) when the game
// cannot start.
bool SetUpGame(const Options& options);
// Runs after the last frame (application quit).
void TearDownGame();
