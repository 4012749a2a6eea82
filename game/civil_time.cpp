// civil_time.cpp - the calendar date and time of day of a UTC time.
#include "civil_time.h"

CivilTime CivilFromUtc(long long utc_ms) {
  long long days = utc_ms / 86400000;
  long long ms = utc_ms % 86400000;
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder. Borrowing
  // one day keeps ms within 0..86399999; for example, -1 ms becomes day -1 at 23:59:59.999.
  if (ms < 0) {
    ms += 86400000;
    days -= 1;
  }
  // Adding 719468 days counts from 1 March of year 0. Each leap day then falls last in its year,
  // and each 400-year era spans 146097 days.
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  CivilTime t;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  return t;
}
