#pragma once
// Whether a match can be played with the installed content: every package a match reads opens
// and reads back intact, its templates and tables decode, and the match scene file parses.
// The start-up checks once; without playable content no match starts (a match that cannot be
// set up would still "end" and be recorded).  Every problem names its file.
#include <string>
#include <vector>

namespace PlayableContent {

// The packages a match reads (tables, characters and props, sounds, sprites, emoji).
const std::vector<std::string>& MatchPackages();
// Runs the checks, writes each problem to the log and remembers the verdict.  A clean verdict
// is also kept in the data folder with each file's size and modification time; while those
// stay the same, later start-ups take it from there instead of reading everything again.
bool Check();
// The verdict of the last check; true when nothing was checked yet (tests that set up a match
// by hand).
bool Playable();
const std::vector<std::string>& Problems();
void ResetForTests();

}  // namespace PlayableContent
