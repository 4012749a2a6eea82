// effect.h - short-lived pictures of play and the moving scenery.
#pragma once

struct Effect {
  int flag;  // 1 shown
  int cnt;   // frames since start
  int col;
  int knd;   // EFFECT_HIT_SPARKLE, EFFECT_BOSS_GLOW or EFFECT_AFTERIMAGE
  int img;   // picture handle drawn
  int eff;   // blend kind of the draw pass: 1 additive, 2 alpha
  double x, y;
  double r;    // drawing scale
  double ang;  // drawing angle
  double spd;
  double mvang;
  double brt;  // brightness or opacity
};

enum {
  EFFECT_HIT_SPARKLE = 4,
  EFFECT_BOSS_GLOW = 5,
  EFFECT_AFTERIMAGE = 7,
};

// A cry text drifting leftwards once the balloon is lost.
struct CloudText {
  int flag;
  int cnt;
  double x, y;
  double line;  // which line of text
  double spd;   // pixels per frame leftwards
};

// A fog piece drifting leftwards and bobbing.
struct CloudFog {
  int flag;
  int cnt;
  int knd;  // fog picture 0..15
  double x, y;
  double phase;
  double amp;   // bob amplitude
  double base;  // base scale
  double scale;
  double ang;
  double spd;  // pixels per frame leftwards
};

struct BoardSubject {
  int active;
  int graph;  // picture handle
  int cnt;
  int alpha;
};

constexpr int EFFECTS = 300;
constexpr int CLOUD_TEXTS = 100;
constexpr int CLOUD_FOGS = 5000;
constexpr int START_FOGS = 40;
constexpr int HIT_EFFECT_CELLS = 5;

extern Effect effect[EFFECTS];
extern CloudText cloud_text[CLOUD_TEXTS];
extern CloudFog cloud_fog[CLOUD_FOGS];
extern BoardSubject board_subject;
// Stage frame at which this game shows its subject board.
extern int subject_frame;
// Shift of every play picture; 0 throughout play.
extern double dx, dy;
// Raised by the boss when it starts attacking; EffectMain answers it.
extern int boss_start_request;

// Pictures the effects show; the loader sets them, 0 draws nothing.
extern int hit_effect_graph[HIT_EFFECT_CELLS];
extern int boss_glow_graph;

// Lowest free record, or -1.
int FindFreeEffect();
int FindFreeCloudText();
int FindFreeCloudFog();

// Clears the effect and scenery tables and the subject board, releasing a
// subject picture still shown.
void ClearEffects();
// Places the fog pieces a new game starts with.
void PlaceStartFogs();

// The effect pass of a play frame.
void EffectMain();
// The calculation pass: subject board and scenery motion.
void CalcMain();
