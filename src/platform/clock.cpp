// The clock with its test overrides, over the system's (system_clock.h), and a picture
// formatter of our own that writes dates and times as the system formatters do.
#include "platform/clock.h"

#include <cstdio>

#include "platform/system_clock.h"

namespace {

std::function<std::int64_t()>& clock_override() {
    // Function-local statics are created on first use. An empty function means no override.
    static std::function<std::int64_t()> instance;
    return instance;
}

int& clock_style_override() {
    // -1 means no override. Any value of 0 or more is returned instead of the system's style.
    static int instance = -1;
    return instance;
}

// Length of the run of `c` starting at `i`.
std::size_t run_length(const Text& picture, std::size_t i) {
    // The count includes the byte at i, so "yyyy" starting at 0 gives 4.
    std::size_t n = 1;
    while (i + n < picture.size() && picture[i + n] == picture[i]) {
        ++n;
    }
    return n;
}

// Indexed by CalendarTime::day_of_week, with 0 as Sunday.
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
// Indexed by month minus 1.
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Walks a picture: quoted text and double-byte characters pass through; each run
// of a code letter is handed to `code`, which returns false for a non-code letter.
template <typename CodeFn>
Text walk_picture(const Text& picture, CodeFn code) {
    Text out;
    for (std::size_t i = 0; i < picture.size();) {
        unsigned char c = static_cast<unsigned char>(picture[i]);
        // A GBK lead byte is copied together with the byte after it, so that trail byte is never
        // taken for a code letter. A lead byte at the very end is handled as a single byte.
        if (is_gbk_lead_byte(c) && i + 1 < picture.size()) {
            out.append(picture, i, 2);
            i += 2;
            continue;
        }
        if (c == '\'') {
            std::size_t close = picture.find('\'', i + 1);
            // Two quotes in a row give one literal quote, so "h''m" writes h's value, a quote,
            // then m's value.
            if (close == i + 1) {
                out += '\'';  // '' is a literal quote
                i += 2;
                continue;
            }
            // A quote with no closing one makes the rest of the picture literal.
            std::size_t end = close == Text::npos ? picture.size() : close;
            out.append(picture, i + 1, end - i - 1);
            i = close == Text::npos ? picture.size() : close + 1;
            continue;
        }
        std::size_t n = run_length(picture, i);
        if (code(static_cast<char>(c), n, out)) {
            i += n;
        } else {
            // A letter the callback rejects is copied one byte at a time. The rest of its run is
            // offered to the callback again on the next pass.
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::int64_t utc_now_seconds() {
    // Every time reader here goes through this function, so an override also changes local_now.
    if (clock_override()) {
        return clock_override()();
    }
    return system_utc_seconds();
}

DateTime local_now() {
    // Local time is derived from the overridable UTC seconds rather than read separately.
    const CalendarTime local = system_local_time(utc_now_seconds());
    return calendar_to_date_time(local.year, local.month, local.day, local.hour, local.minute,
                                 local.second);
}

void set_clock_for_testing(std::function<std::int64_t()> unix_seconds) {
    clock_override() = std::move(unix_seconds);
}

int locale_clock_style() {
    if (clock_style_override() >= 0) {
        return clock_style_override();
    }
    return system_clock_style();
}

void set_clock_style_for_testing(int style) {
    clock_style_override() = style;
}

bool variant_time_to_system_time(DateTime value, CalendarTime& out) {
    return date_time_to_calendar(value, out);
}

Text format_date_picture(const CalendarTime& time, const Text& picture) {
    return walk_picture(picture, [&](char c, std::size_t n, Text& out) {
        if (c == 'd') {
            // "d" writes the day unpadded, "dd" uses two_digits, "ddd" the first three letters of
            // the day name, and four or more the full name. The same counts apply to "M" with
            // month names.
            if (n == 1) {
                out += std::to_string(time.day);
            } else if (n == 2) {
                out += two_digits(time.day);
            } else if (n == 3) {
                out += Text(kDayNames[time.day_of_week]).substr(0, 3);
            } else {
                out += kDayNames[time.day_of_week];
            }
            return true;
        }
        if (c == 'M') {
            if (n == 1) {
                out += std::to_string(time.month);
            } else if (n == 2) {
                out += two_digits(time.month);
            } else if (n == 3) {
                out += Text(kMonthNames[time.month - 1]).substr(0, 3);
            } else {
                out += kMonthNames[time.month - 1];
            }
            return true;
        }
        if (c == 'y') {
            if (n == 1) {
                // "y" writes year % 100 unpadded, so 2005 gives "5". "yy" passes 5 to two_digits,
                // and three or more write the full year.
                out += std::to_string(time.year % 100);
            } else if (n == 2) {
                out += two_digits(time.year % 100);
            } else {
                out += std::to_string(time.year);
            }
            return true;
        }
        return false;
    });
}

Text format_time_picture(const CalendarTime& time, const Text& picture, bool force_24_hour) {
    return walk_picture(picture, [&](char c, std::size_t n, Text& out) {
        // Hour 0 maps to 12 and hour 13 maps to 1.
        int twelve = time.hour % 12 == 0 ? 12 : time.hour % 12;
        int value = 0;
        switch (c) {
            case 'h':
                value = force_24_hour ? time.hour : twelve;
                break;
            case 'H':
                value = time.hour;
                break;
            case 'm':
                value = time.minute;
                break;
            case 's':
                value = time.second;
                break;
            case 't':
                // "t" writes "A" or "P", and "tt" or longer writes "AM" or "PM", with noon counted
                // as PM.
                out += Text(time.hour < 12 ? "AM" : "PM").substr(0, n == 1 ? 1 : 2);
                return true;
            default:
                return false;
        }
        // A single letter writes the value unpadded, so minute 7 with "m" gives "7". A run of two
        // or more goes through two_digits.
        out += n == 1 ? std::to_string(value) : two_digits(value);
        return true;
    });
}
