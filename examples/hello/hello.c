/*
 * hello.c - the smallest Ferro program: a window, a sprite drawn at run
 * time, a line of text, and Escape or the window's close button to quit.
 *
 *   hello [--frames N] [--shot FILE.png]
 *     --frames N   stop by itself after N frames (for headless runs)
 *     --shot FILE  save the last frame as a PNG picture
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ferro.h"

#define KEY_ESCAPE 0x01

/* A 48 x 48 ball with a highlight, drawn into a graph. Black is the colour
 * key, so the corners stay transparent. */
static int MakeSprite(void) {
  int sprite = CreateDrawableGraph(48, 48, 1);
  if (sprite == -1 || SetDrawTarget(sprite) != 0) return -1;
  EraseDrawScreen();
  for (int y = 0; y < 48; y++) {
    double dy = y - 23.5;
    int half = (int)sqrt(24.0 * 24.0 - dy * dy);
    DrawRectangle(24 - half, y, 24 + half, y + 1, MakeColor(255, 140 + y * 2, 40), 1);
  }
  DrawRectangle(14, 12, 22, 20, MakeColor(255, 255, 220), 1);
  SetDrawTarget(FERRO_SCREEN_BACK);
  return sprite;
}

/* The value after an option, or NULL. */
static const char *Option(int argc, char **argv, const char *name) {
  for (int i = 1; i + 1 < argc; i++) {
    if (strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return NULL;
}

int main(int argc, char **argv) {
  const char *frames = Option(argc, argv, "--frames");
  const char *shot = Option(argc, argv, "--shot");
  int limit = frames ? atoi(frames) : -1; /* -1: until the user quits */

  /* Settings made before start-up. */
  ChangeWindowMode(1);
  SetWindowTitle("Ferro hello");
  SetLogOutputFlag(0);
  if (InitLibrary() != 0) return 1;

  int sprite = MakeSprite();
  if (sprite == -1) {
    EndLibrary();
    return 1;
  }
  int white = MakeColor(255, 255, 255);
  char keys[256];
  for (int frame = 0; limit < 0 || frame < limit; frame++) {
    if (ProcessMessage() != 0) break; /* window closed */
    GetAllKeyStates(keys);
    if (keys[KEY_ESCAPE]) break;

    EraseDrawScreen();
    double t = frame / 60.0;
    DrawGraphAt(296 + (int)(200 * cos(t)), 216 + (int)(120 * sin(2 * t)), sprite, 1);
    DrawText(16, 16, "Hello from Ferro! Esc quits.", white, 0);
    DrawTextFormat(16, 40, white, "frame %d", frame);
    FlipScreen();
    WaitMilliseconds(16);
  }
  /* The back screen still holds the last frame. */
  int result = shot && SaveDrawScreenPng(shot) != 0 ? 1 : 0;
  EndLibrary();
  return result;
}
