#pragma once
// `--screenshot FILE --autoplay --mode NAME`: straight into the match scene with the bot playing.

// True (with the files at fault on stderr) when the start-up found the content unplayable.
bool ContentUnplayable();
// Loads the content and the match scene and puts the bot in; false when the content cannot be
// played or the scene is missing.
bool StartAutoplayMatch();
// `--view first|third`: the camera stays on the player's own character, in first person (as a
// hunter plays) or third person (as a hider plays), whichever side the match gave the player.
// Returns the frame hook's id.
int KeepMatchView(bool firstPerson);
