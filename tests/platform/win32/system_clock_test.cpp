// The clock on Windows: UTC and local time against the C library's own reading of the
// system's time zone, the clock style from the user's time format, and log time stamps
// written as the system's date and time formatters write them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/system_clock.h"

namespace {

TEST(Win32Clock, UtcAndLocalTimeAgreeWithTheCLibrary) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_LE(std::llabs(system_utc_seconds() - now), 2);

    // Without TZ the C library reads the system's zone and its summer-time rules.
    _putenv("TZ=");
    _tzset();
    const std::int64_t instants[] = {
        172800,      // 1970-01-03, a Saturday (the C library takes nothing before 1970)
        951782400,   // 2000-02-29
        1704067199,  // the last second of 2023
        1714539845,  // 2024-05-01 05:04:05 UTC
        1720000000,  // July 2024, summer time where there is one
        4102444800,  // 2100-01-01
    };
    for (const std::int64_t instant : instants) {
        const __time64_t t = instant;
        std::tm expected{};
        ASSERT_EQ(_localtime64_s(&expected, &t), 0) << instant;
        const CalendarTime local = system_local_time(instant);
        EXPECT_EQ(local.year, expected.tm_year + 1900) << instant;
        EXPECT_EQ(local.month, expected.tm_mon + 1) << instant;
        EXPECT_EQ(local.day, expected.tm_mday) << instant;
        EXPECT_EQ(local.day_of_week, expected.tm_wday) << instant;
        EXPECT_EQ(local.hour, expected.tm_hour) << instant;
        EXPECT_EQ(local.minute, expected.tm_min) << instant;
        EXPECT_EQ(local.second, expected.tm_sec) << instant;
    }
}

// Sets the user's time format for the test and puts the old one back afterwards.
class UserTimeFormat {
  public:
    UserTimeFormat() { GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, saved_, 80); }
    ~UserTimeFormat() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, saved_); }
    UserTimeFormat(const UserTimeFormat&) = delete;
    UserTimeFormat& operator=(const UserTimeFormat&) = delete;
    bool set(const wchar_t* format) {
        return SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format) != FALSE;
    }

  private:
    wchar_t saved_[80] = {};
};

TEST(Win32Clock, ClockStyleFollowsTheUsersTimeFormat) {
    UserTimeFormat format;
    const struct {
        const wchar_t* format;
        int style;
    } cases[] = {
        {L"HH:mm:ss", 1},
        {L"tt h:mm:ss", 0},
        {L"H:mm:ss", 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(format.set(c.format));
        EXPECT_EQ(system_clock_style(), c.style);
    }
}

std::string system_format(const CalendarTime& time, const wchar_t* date_picture,
                          const wchar_t* time_picture) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(time.year);
    st.wMonth = static_cast<WORD>(time.month);
    st.wDay = static_cast<WORD>(time.day);
    st.wDayOfWeek = static_cast<WORD>(time.day_of_week);
    st.wHour = static_cast<WORD>(time.hour);
    st.wMinute = static_cast<WORD>(time.minute);
    st.wSecond = static_cast<WORD>(time.second);
    wchar_t date[80] = {};
    wchar_t clock[80] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, date_picture, date, 80);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, time_picture, clock, 80);
    const std::wstring both = std::wstring(date) + clock;
    const int length = WideCharToMultiByte(936, 0, both.data(), static_cast<int>(both.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string gbk(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(936, 0, both.data(), static_cast<int>(both.size()), gbk.data(), length,
                        nullptr, nullptr);
    return gbk;
}

// The log formats its stamps with a portable formatter; on Windows it must write what the
// system's own formatters write for the same pictures.
TEST(Win32Clock, StampsReadAsTheSystemFormattersWriteThem) {
    const struct {
        const char* date;
        const char* time;
        const wchar_t* wide_date;
        const wchar_t* wide_time;
    } pictures[] = {
        {"yyyy年MM月dd日 ", "HH时mm分ss秒", L"yyyy年MM月dd日 ", L"HH时mm分ss秒"},
        {"yyyy-MM-dd ", "HH:mm:ss", L"yyyy-MM-dd ", L"HH:mm:ss"},
        {"yyyy-MM-dd ", "hh:mm:ss", L"yyyy-MM-dd ", L"hh:mm:ss"},
        {"yyyy/MM/dd ", "hh/mm/ss", L"yyyy/MM/dd ", L"hh/mm/ss"},
        {"yyyyMMdd", "hhmmss", L"yyyyMMdd", L"hhmmss"},
        {"MM月dd日", "mm分ss秒", L"MM月dd日", L"mm分ss秒"},
    };
    for (const std::int64_t instant : {1714539845LL, 1714500000LL, 1704067199LL}) {
        const CalendarTime time = system_local_time(instant);
        for (const auto& p : pictures) {
            EXPECT_EQ(format_date_picture(time, p.date) + format_time_picture(time, p.time, false),
                      system_format(time, p.wide_date, p.wide_time))
                << p.date << p.time << " at " << instant;
        }
    }
}

}  // namespace
