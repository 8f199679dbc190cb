// The nonce and the UTC time stamp of a signed request.
#include "dnsapi/request_stamps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"
#include "support/build_limits.h"
#include "support/env_vars.h"

namespace {

// Seventeen characters are "0." and fifteen digits; 10000 nonces must all differ.
TEST(MakeNonce, GivesSeventeenCharactersStartingWithZeroAndNeverRepeats) {
    std::set<Text> nonces;
    for (int i = 0; i < 10000; ++i) {
        const Text nonce = make_nonce();
        ASSERT_EQ(nonce.size(), 17u) << nonce;
        ASSERT_EQ(nonce.substr(0, 2), "0.") << nonce;
        ASSERT_EQ(nonce.find_first_not_of("0123456789", 2), Text::npos) << nonce;
        nonces.insert(nonce);
    }
    EXPECT_EQ(nonces.size(), 10000u);
}

// The first four draws are refused and the fifth, 0.123456789012345, has exactly fifteen digits
// after the point, so five draws are read and 0.75 never is.
TEST(MakeNonce, DrawsAgainUntilANumberIsWrittenInSeventeenCharacters) {
    const std::vector<double> draws = {
        0.5, 1e-7, 0.0123456789012345, 0.999999999999999944, 0.123456789012345, 0.75};
    std::size_t next = 0;
    set_random_for_testing([&] { return draws.at(next++); });
    EXPECT_EQ(make_nonce(), "0.123456789012345");
    EXPECT_EQ(next, 5u);
    // Restores the real random source for later tests.
    set_random_for_testing(nullptr);
}

// Sets TZ for the lifetime of the object and restores it afterwards.
class ScopedTimeZone {
  public:
    // Remembers any earlier TZ, then tzset makes the C library read the new zone.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        set_env_var("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) {
            set_env_var("TZ", saved_->c_str());
        } else {
            unset_env_var("TZ");
        }
        tzset();
    }

  private:
    // Empty when TZ was unset, so the destructor unsets it rather than setting it to an empty
    // zone.
    std::optional<std::string> saved_;
};

// The cases cover the epoch, the last second of a leap day and the last second of 1999; the same
// stamps are expected under each zone, so local time must not leak into them.
TEST(UtcTimestamp, WritesTheUtcInstantWithTwoDigitFieldsAndEscapedColons) {
    const struct {
        std::int64_t unix_seconds;
        const char* stamp;
    } cases[] = {
        {0, "1970-01-01T00%3A00%3A00Z"},          {1614567600, "2021-03-01T03%3A00%3A00Z"},
        {1583020799, "2020-02-29T23%3A59%3A59Z"}, {946684799, "1999-12-31T23%3A59%3A59Z"},
        {1704164645, "2024-01-02T03%3A04%3A05Z"},
    };
    // Zones east and west of UTC, two of them with summer time.
    for (const char* zone : {"UTC0", "CST-8", "EST5EDT", "NZST-12NZDT"}) {
        ScopedTimeZone scoped(zone);
        for (const auto& c : cases) {
            set_clock_for_testing([&] { return c.unix_seconds; });
            EXPECT_EQ(utc_timestamp(), c.stamp) << zone << " " << c.unix_seconds;
        }
    }
    set_clock_for_testing(nullptr);
}

TEST(UtcTimestamp, TimeZoneSettingReallyMovesTheLocalClock) {
    if (const char* why = linux_only("TZ sets the local zone; Windows keeps the system's")) {
        GTEST_SKIP() << why;
    }
    // Guards the test above: the zones it uses do change local time.
    set_clock_for_testing([] { return std::int64_t{1614567600}; });
    DateTime utc, shanghai;
    {
        ScopedTimeZone scoped("UTC0");
        utc = local_now();
    }
    {
        ScopedTimeZone scoped("CST-8");
        shanghai = local_now();
    }
    set_clock_for_testing(nullptr);
    // DateTime counts in days, so eight hours ahead is 8 / 24, about 0.3333.
    EXPECT_NEAR(shanghai - utc, 8.0 / 24.0, 1e-6);
}

}  // namespace
