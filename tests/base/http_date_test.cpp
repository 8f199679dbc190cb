// HTTP dates as the Date header and a cookie's Expires write them.
#include "base/http_date.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpDate, ReadsTheThreeHttpFormsAndTheCookieForm) {
    // Rows with nullopt must be refused: an unknown month, hour 25, a zone other than GMT, an
    // empty text or free words.
    const struct {
        Text text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"Fri, 11 Dec 2026 13:24:05 GMT", 1796995445},
        {"Friday, 11-Dec-26 13:24:05 GMT", 1796995445},
        {"Fri Dec 11 13:24:05 2026", 1796995445},
        {"Fri, 11-Dec-2026 13:24:05 GMT", 1796995445},  // Netscape's cookie form
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Thu, 01-Jan-70 00:00:01 GMT", 1},
        {"", std::nullopt},
        {"Fri, 11 Foo 2026 13:24:05 GMT", std::nullopt},
        {"Fri, 11 Dec 2026 25:24:05 GMT", std::nullopt},
        {"Fri, 11 Dec 2026 13:24:05 CET", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        // The four forms of one instant all give 1796995445, which is 20798 days from 1970 to 11
        // Dec 2026 times 86400, plus 48245 seconds for 13:24:05; the two-digit years 26 and 70
        // read as 2026 and 1970.
        EXPECT_EQ(parse_http_date(c.text), c.seconds) << c.text;
    }
}

}  // namespace
