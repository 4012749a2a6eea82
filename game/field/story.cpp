// story.cpp - the stage schedule loader.
#include "story.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ferro.h"

std::array<story_row, STORY_ROWS> story;

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading blanks, an optional sign, the digits up to the first other
// character; 0 when there are none. Values beyond int saturate.
int ToInt(const char *s) {
  while (IsBlank(*s)) s++;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  long long v = 0;
  for (; IsDigit(*s); s++) {
    if (v <= INT_MAX) v = v * 10 + (*s - '0');
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A decimal real: sign, digits, decimal point, exponent; 0 when nothing
// converts. Only that form is taken (no hexadecimal, "inf" or "nan").
double ToReal(const char *s) {
  while (IsBlank(*s)) s++;
  char text[STORY_FIELD_CHARS + 1];
  int n = 0;
  const char *p = s;
  if (*p == '-' || *p == '+') text[n++] = *p++;
  int digits = 0;
  for (; IsDigit(*p); p++, digits++) text[n++] = *p;
  if (*p == '.') {
    text[n++] = *p++;
    for (; IsDigit(*p); p++, digits++) text[n++] = *p;
  }
  if (digits == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    if (*q == '-' || *q == '+') q++;
    if (IsDigit(*q)) {
      while (p < q) text[n++] = *p++;
      for (; IsDigit(*p); p++) text[n++] = *p;
    }
  }
  text[n] = 0;
  return strtod(text, nullptr);
}

void Store(story_row &row, int column, const char *text) {
  if (column < 3) {
    row.head[column] = ToInt(text);
  } else if (column < 6) {
    row.real[column - 3] = ToReal(text);
  } else {
    row.tail[column - 6] = ToInt(text);
  }
}

// Reads up to and including the next line feed; false at the end.
bool SkipLine(int (*next_char)(void *), void *source) {
  for (;;) {
    const int c = next_char(source);
    if (c == -1) return false;
    if (c == '\n') return true;
  }
}

int NextFileChar(void *source) { return ReadFileChar(*static_cast<int *>(source)); }

}  // namespace

void ResetStory() { story.fill(story_row{}); }

void ReadStory(int (*next_char)(void *source), void *source) {
  if (!SkipLine(next_char, source) || !SkipLine(next_char, source)) return;
  int column = 0;
  int row = 0;
  char field[STORY_FIELD_CHARS + 1];
  while (row < STORY_ROWS) {
    int length = 0;
    for (;;) {
      const int c = next_char(source);
      if (c == -1) return;  // an unfinished field is not stored
      if (c == '/') {
        if (!SkipLine(next_char, source)) return;
        length = 0;
        continue;
      }
      if (c == ',' || c == '\n') break;
      if (length < STORY_FIELD_CHARS) field[length++] = static_cast<char>(c);
    }
    field[length] = 0;
    Store(story[row], column, field);
    if (++column == STORY_COLUMNS) {
      column = 0;
      row++;
    }
  }
}

void LoadStory() {
  char path[64];
  strcpy(path, "./dat/csv/storyH0.csv");
  int file = OpenReadFile(path, 0);
  if (file == 0) {
    PrintScreenLog("read error\n");
    return;
  }
  ReadStory(NextFileChar, &file);
  CloseReadFile(file);
}
