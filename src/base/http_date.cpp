// Reading HTTP dates: the three forms HTTP/1.1 recipients must accept, and the old
// Netscape cookie form ("Wdy, DD-Mon-YYYY HH:MM:SS GMT"), which reads like RFC 850's.
#include "base/http_date.h"

#include <cctype>

#include "base/date_time.h"

namespace {

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};

int month_number(const Text& name) {
    const Text lower = lower_text(name);
    for (int i = 0; i < 12; ++i) {
        if (lower == kMonths[i]) {
            return i + 1;
        }
    }
    // 0 stands for an unknown name; make_time rejects it. lower_text makes the match
    // case-insensitive, so "DEC" gives 12.
    return 0;
}

bool all_digits(const Text& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// "HH:MM:SS" into seconds of the day.
std::optional<int> clock_seconds(const Text& text) {
    TextArray parts = split_text(text, ":");
    if (parts.size() != 3 || !all_digits(parts[0]) || !all_digits(parts[1]) ||
        !all_digits(parts[2]) || parts[0].size() > 2 || parts[1].size() > 2 ||
        parts[2].size() > 2) {
        return std::nullopt;
    }
    int h = std::stoi(parts[0]);
    int m = std::stoi(parts[1]);
    int s = std::stoi(parts[2]);
    // A second of 60 allows for a leap second. For example, "13:24:05" gives 13*3600 + 24*60 + 5 =
    // 48245.
    if (h > 23 || m > 59 || s > 60) {
        return std::nullopt;
    }
    return h * 3600 + m * 60 + s;
}

std::optional<std::int64_t> make_time(const Text& day, const Text& month, const Text& year,
                                      const Text& time) {
    if (!all_digits(day) || day.size() > 2 || !all_digits(year) || year.size() > 4) {
        return std::nullopt;
    }
    int m = month_number(month);
    std::optional<int> seconds = clock_seconds(time);
    // stoi cannot fail or overflow here, because all_digits and the size limits were checked
    // first.
    int d = std::stoi(day);
    int y = std::stoi(year);
    // For example, "26" becomes 2026 and "94" becomes 1994; years of 1, 3 or 4 digits stay as
    // written.
    if (year.size() == 2) {
        y += y < 70 ? 2000 : 1900;  // two-digit years of the obsolete form
    }
    if (m == 0 || !seconds || d < 1 || d > 31) {
        return std::nullopt;
    }
    return days_from_civil(y, m, d) * 86400 + *seconds;
}

TextArray words_of(const Text& text) {
    TextArray words;
    // Commas become blanks, so "Fri, 11 Dec" splits into "Fri", "11", "Dec". Runs of blanks leave
    // empty words, which are dropped.
    for (const Text& word : split_text(replace_text(text, ",", " "), " ")) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace

std::optional<std::int64_t> parse_http_date(const Text& value) {
    TextArray w = words_of(trim_text(value));
    // IMF-fixdate: Fri 11 Dec 2026 13:24:05 GMT
    if (w.size() == 6 && w[5] == "GMT" && w[1].size() <= 2) {
        return make_time(w[1], w[2], w[3], w[4]);
    }
    // Obsolete RFC 850 form: Friday 11-Dec-26 13:24:05 GMT
    if (w.size() == 4 && w[3] == "GMT") {
        // This form also reads the four-digit cookie year, for example "11-Dec-2026".
        TextArray date = split_text(w[1], "-");
        if (date.size() == 3) {
            return make_time(date[0], date[1], date[2], w[2]);
        }
        return std::nullopt;
    }
    // asctime: Fri Dec 11 13:24:05 2026
    if (w.size() == 5) {
        return make_time(w[2], w[1], w[4], w[3]);
    }
    return std::nullopt;
}
