// civil_time.h - the calendar date and time of day of a UTC time.
#pragma once

struct CivilTime {
  int year, month, day, hour, minute, second, millisecond;
};

// Proleptic Gregorian calendar date of a UTC time in milliseconds since
// 1970-01-01, without the C library's time zone state.
CivilTime CivilFromUtc(long long utc_ms);
