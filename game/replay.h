// replay.h - every game recorded as it is played, and replays played back
// in the game's own loop.
//
// A game's recording starts in the pass that prepares it (the new-game
// state) and ends when the game leaves for the title or a new game, or the
// program ends. A replay is played by feeding its inputs to the hold
// counters in place of the keyboard and pad; the viewer's Escape ends it.
#pragma once

#include <cstdint>
#include <string>

#include "replay_file.h"

// Where finished games are kept as last.rep and best.rep; "" keeps none.
extern std::string replay_folder;
// A file that receives every finished game (the simulator's --record).
extern std::string replay_record_path;
// Called when a playback ends; all_matched is false after a checksum
// mismatch. The game then goes back to the title.
extern void (*replay_end_hook)(bool all_matched);

// $XDG_DATA_HOME/floathop/replays, ~/.local/share/floathop/replays without
// it; "" when neither variable is set.
std::string DefaultReplayFolder();

// Plays replay from the next pass in which the title waits for its start
// key.
void QueueReplay(const Replay &replay);
bool ReplayPlaying();
// While a replay plays: the pass of the recorded run that is playing.
int ReplayPassNumber();

// Called by UpdateKeyState with the keyboard's 256 state bytes and by
// UpdatePadState with the first pad's word, on every pass: they record the
// input, or put the replay's in its place.
void ReplayKeys(char *state);
int ReplayPad(int word);
// The UTC clock a new game draws its volleys from: the replay's while one
// plays, else the clock, kept in the recording.
long long ReplayStartUtc();
// The small "REPLAY" mark, drawn while a replay plays; call before the flip.
void DrawReplayMark();
// Ends the game's recording and keeps it.
void FinishRecording();

// A checksum of the state that play depends on.
uint64_t PlayStateHash();
