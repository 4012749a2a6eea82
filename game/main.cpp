// main.cpp - the player's executable: the game on the SDL back-end.
#include "game.h"

int main() { return GameMain(); }
