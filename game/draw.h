// draw.h - the play screen's draw pass, the sprite draws every moving
// picture goes through, and the frame-rate text.
#pragma once

void DrawSprite(double x, double y, int handle, int trans);
void DrawSpriteF(double x, double y, double scale, double angle, int handle, int trans, int turn);
// The boss layer (its picture, and a check of its hit points).
void graph_boss();
void DrawFps(int x, int y);
// The whole play screen, back to front.
void DrawMain();
