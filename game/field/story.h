// story.h - the stage schedule: ./dat/csv/storyH0.csv read into `story`.
//
// The file has two header lines and then rows of 18 comma-separated fields:
// three integers, three reals and twelve integers. A '/' turns the rest of
// its line into a comment; the field it was in continues on the next line.
#pragma once

#include <array>

constexpr int STORY_ROWS = 500;
constexpr int STORY_COLUMNS = 18;
// Longest field text kept; the rest of a longer field is dropped.
constexpr int STORY_FIELD_CHARS = 63;

struct story_row {
  int head[3] = {};    // columns 0..2
  double real[3] = {}; // columns 3..5
  int tail[12] = {};   // columns 6..17
};

extern std::array<story_row, STORY_ROWS> story;

// Clears every row (game start).
void ResetStory();
// Reads the schedule file into the table; "read error" on the on-screen log
// when it cannot be opened.
void LoadStory();
// The loader over any byte source: next_char returns the next byte (0..255)
// or -1 at the end. Rows past STORY_ROWS are not read.
void ReadStory(int (*next_char)(void *source), void *source);
