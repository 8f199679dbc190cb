// The system's clock and the user's locale, as the clock (clock.h) reads them: each
// operating system's backend gives these.
#pragma once

#include <cstdint>

#include "base/date_time.h"

// Seconds since 1970-01-01 UTC.
std::int64_t system_utc_seconds();
// `unix_seconds` in the machine's time zone.
CalendarTime system_local_time(std::int64_t unix_seconds);
// 1 for a 24-hour clock, 0 for a 12-hour one, from the user's locale.
int system_clock_style();
