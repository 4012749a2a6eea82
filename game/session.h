// session.h - a new game: every record of play back at its start, and the
// random numbers seeded from the clock.
#pragma once

// Prepares every record of a new game, each through its own reset, and
// seeds the random numbers from the UTC clock (a replay's, while one plays).
void InitNewGame();

// The seed of a new game for a UTC time in milliseconds since 1970.
int SeedFromUtc(long long utc_ms);
