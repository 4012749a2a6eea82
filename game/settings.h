// settings.h - the settings reset, the best score and its file, and the
// records that the title, the music and the result screen keep.
#pragma once

// A piece of music: 0 not loaded, 1 loaded, 2 playing.
struct MusicState {
  int state;
  int handle;
  int loop_ms;  // loop start
};

// The title screen's record, with the play parameters the boss reads.
struct TitleRecord {
  MusicState title_music;
  int fade_volume;
  int decided;     // 1 from the start key until the fade-out ends
  int fade_state;  // 0 waiting, 1 start pressed, 3 fading out
  int param0;      // wander rhythm and distance of the boss
  int param1;      // taken from the first volley period
  int param2;      // volley ways = 2 * param2 + 1
};

struct ResultRecord {
  int menu;   // 1 once the menu is shown
  int frame;  // passes since the result screen began
  int total;  // the score taken over for display
  int taken;  // 1 once total is set
  int saved;  // 1 once the save decision was made
  int stored;  // 1 once a new best was written to SCORE_FILE
  int unsaved;  // 1 when a new best could not be written
};

constexpr int STAGE_COUNT = 1;
constexpr const char *SCORE_FILE = "score.dat";

extern TitleRecord title;
extern MusicState bgm;
extern ResultRecord result;
extern int high_score;
extern int stage_number;
// Stage frame at which each stage shows its subject board.
extern int stage_subject_frame[STAGE_COUNT];

// Puts every setting back to its start value and reads the best score.
void InitSettings();

// Clears the result screen's record (a new game).
void ResetResult();

// The best score stored in file_name; 0 when the file is missing or holds
// fewer than 4 bytes.
int ReadHighScore(const char *file_name = SCORE_FILE);
// Stores score as the best score: written to a temporary file beside
// file_name and renamed over it, so a failure at any point leaves the old
// file whole. When no temporary file can be made there (a folder that takes
// no new files), file_name is written in place instead. 0, or -1 with errno
// set when nothing was stored.
int WriteHighScore(int score, const char *file_name = SCORE_FILE);
// Stores total when it beats high_score. 1 written, 0 not better, -1 the
// write failed (the stored best is unchanged; the on-screen log says why).
int SaveHighScore(int total);
