// play_math.h - the game's random helpers and its circle constants, written
// to the digits the play was tuned with.
#pragma once

#include "ferro.h"

constexpr double kPi = 3.1415926535898;
constexpr double kTwoPi = 6.2831853071796;
constexpr double kDegree = 0.017453292519943334;  // pi / 180

// RandomUpTo(n) as a double: a whole number from 0 to n.
inline double RandInt(int n) { return RandomUpTo(n); }
// A real from -x to +x in steps of x / 5000.
inline double rang(double x) { return RandomUpTo(10000) * (2 * x) / 10000 - x; }
