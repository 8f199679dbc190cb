// The system's clock and time zone through the C library, the clock style from the
// locale's time format.
#include "platform/system_clock.h"

#include <langinfo.h>
#include <time.h>

#include <chrono>

#include "base/text.h"

std::int64_t system_utc_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

CalendarTime system_local_time(std::int64_t unix_seconds) {
    const time_t now = static_cast<time_t>(unix_seconds);
    struct tm local {};
    localtime_r(&now, &local);
    CalendarTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day_of_week = local.tm_wday;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    return out;
}

int system_clock_style() {
    // A locale whose time format uses a 12-hour field (%I, %l, %r) has a 12-hour clock.
    const char* format = nl_langinfo(T_FMT);
    const Text t = format == nullptr ? Text() : Text(format);
    const bool twelve =
        t.find("%I") != Text::npos || t.find("%l") != Text::npos || t.find("%r") != Text::npos;
    return twelve ? 0 : 1;
}
