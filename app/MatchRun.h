#pragma once
// `--screenshot FILE --autoplay --mode NAME`: straight into the match scene with the bot playing.

// Loads the content and the match scene and puts the bot in; false when the scene is missing.
bool StartAutoplayMatch();
