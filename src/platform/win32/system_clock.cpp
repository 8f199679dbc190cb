// The system's clock and time zone through Win32, the clock style from the user's locale.
#include "platform/system_clock.h"

#include <windows.h>

namespace {

// FILETIME counts 100 ns intervals from 1601-01-01 UTC.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kUnixEpochInTicks = 116444736000000000;

}  // namespace

std::int64_t system_utc_seconds() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::int64_t ticks =
        (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - kUnixEpochInTicks) / kTicksPerSecond;
}

CalendarTime system_local_time(std::int64_t unix_seconds) {
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(unix_seconds * kTicksPerSecond + kUnixEpochInTicks);
    const FILETIME utc_file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // The zone's rules for that date, summer time included.
    if (!FileTimeToSystemTime(&utc_file, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        local = utc;
    }
    CalendarTime out;
    out.year = local.wYear;
    out.month = local.wMonth;
    out.day_of_week = local.wDayOfWeek;
    out.day = local.wDay;
    out.hour = local.wHour;
    out.minute = local.wMinute;
    out.second = local.wSecond;
    return out;
}

int system_clock_style() {
    wchar_t value[4] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, value, 4) == 0) {
        return 0;
    }
    return value[0] == L'1' ? 1 : 0;
}
