// The cookie store by URL host and path.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/cookie_store.h"

// The store takes a cookie either as a name and value or as a header whose attributes it reads,
// and refuses a Domain that does not cover the request host, a scheme other than http or https,
// and a header with no "=".
TEST(CookieStore, HostPathAndAttributes) {
    CookieStore store;
    // Set without a Path, "plain" is scoped to the page's directory, so it is sent for /dir/other
    // but not for /elsewhere or /directory.
    EXPECT_TRUE(store.set_cookie("http://a.test/dir/page", "plain", "1"));
    // With an empty name set_cookie reads the value as a whole header, so this stores cookie
    // "root" with path "/" rather than a nameless cookie.
    EXPECT_TRUE(store.set_cookie("http://a.test/dir/page", "", "root=2; Path=/"));
    EXPECT_TRUE(store.set_from_header("http://www.a.test/", "shared=3; domain=.a.test"));
    // Secure keeps the cookie to https requests, which is why only the https case below lists
    // safe=4.
    EXPECT_TRUE(store.set_from_header("http://a.test/", "safe=4; Secure"));
    EXPECT_FALSE(store.set_from_header("http://a.test/", "foreign=5; Domain=b.test"));
    EXPECT_FALSE(store.set_cookie("ftp://a.test/", "x", "1"));
    EXPECT_FALSE(store.set_from_header("http://a.test/", "no-equals-sign"));

    struct Case {
        Text url;
        Text expected;
    };
    // Cookies are joined with "; " in the order they were set. Host matching ignores case, and
    // "/directory" is not under "/dir" because the path prefix must end at a "/".
    const Case cases[] = {
        {"http://a.test/dir/other", "plain=1; root=2; shared=3"},
        {"http://A.TEST/elsewhere", "root=2; shared=3"},
        {"https://a.test/", "root=2; shared=3; safe=4"},
        {"http://sub.a.test/dir/x", "shared=3"},
        {"http://b.test/", ""},
        {"http://a.test/directory", "root=2; shared=3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.cookies_for(c.url), c.expected) << c.url;
    }
}

TEST(CookieStore, ReplaceAndExpire) {
    CookieStore store;
    store.set_from_header("http://a.test/", "a=1; path=/");
    store.set_from_header("http://a.test/", "b=2; path=/");
    // Setting "a" again replaces its value but keeps its place, so it is still listed before "b".
    store.set_from_header("http://a.test/", "a=9; path=/");
    EXPECT_EQ(store.cookies_for("http://a.test/"), "a=9; b=2");
    // Both Max-Age=0 and an expires date already past delete a cookie that exists.
    store.set_from_header("http://a.test/", "a=gone; path=/; Max-Age=0");
    store.set_from_header("http://a.test/",
                          "b=gone; path=/; expires=Thu, 01 Jan 1970 00:00:01 GMT");
    EXPECT_EQ(store.cookies_for("http://a.test/"), "");
    // Lifetimes beyond any clock keep the cookie.
    store.set_from_header("http://a.test/", "far=1; Max-Age=99999999999999999999");
    EXPECT_EQ(store.cookies_for("http://a.test/"), "far=1");
    // A huge negative Max-Age deletes, like zero; neither huge value wraps into the opposite
    // meaning.
    store.set_from_header("http://a.test/", "far=gone; Max-Age=-99999999999999999999");
    EXPECT_EQ(store.cookies_for("http://a.test/"), "");
    // An empty value is kept and written with its "=".
    store.set_cookie("http://a.test/", "empty", "");
    EXPECT_EQ(store.cookies_for("http://a.test/"), "empty=");
    store.clear();
    EXPECT_EQ(store.cookies_for("http://a.test/"), "");
}

TEST(CookieStore, ExpiresIsReadInEveryDateForm) {
    // The fixed clock decides expiry. Each date form is tried once with a later year, where the
    // cookie must be kept, and once with an earlier year, where it must be dropped.
    set_clock_for_testing([] { return std::int64_t{1796995445}; });  // 11 Dec 2026 13:24:05
    const Text forms[] = {"%s, 11 Dec %s 13:24:05 GMT", "%s, 11-Dec-%s 13:24:05 GMT",
                          "%s Dec 11 13:24:05 %s"};
    for (const Text& form : forms) {
        for (const auto& [year, kept] : {std::pair<Text, bool>{"2027", true}, {"2025", false}}) {
            Text date = form;
            // find returns the first "%s" each time, so the weekday is filled in first and the
            // year second.
            date.replace(date.find("%s"), 2, "Fri");
            date.replace(date.find("%s"), 2, year);
            CookieStore store;
            store.set_from_header("http://a.test/", "c=1; expires=" + date);
            EXPECT_EQ(store.cookies_for("http://a.test/"), kept ? "c=1" : "") << date;
        }
    }
    // nullptr restores the real clock for the tests that follow.
    set_clock_for_testing(nullptr);
}

TEST(CookieStore, ExpiredCookiesAreDroppedWhenOthersArrive) {
    std::int64_t now = 1700000000;
    // The lambda captures now by reference, so advancing now moves the store's clock.
    set_clock_for_testing([&] { return now; });
    CookieStore store;
    for (int i = 0; i < 50; ++i) {
        store.set_from_header("http://a.test/", "short" + std::to_string(i) + "=1; Max-Age=1");
    }
    EXPECT_EQ(store.size(), 50u);
    EXPECT_NE(store.cookies_for("http://a.test/"), "");
    now += 1;  // Max-Age=1 has run out
    // Expired cookies are no longer sent even while they are still counted in size().
    EXPECT_EQ(store.cookies_for("http://a.test/"), "");
    store.set_from_header("http://a.test/", "fresh=1");
    // Adding a cookie purges the 50 expired ones, so only the new cookie remains.
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(store.cookies_for("http://a.test/"), "fresh=1");
    set_clock_for_testing(nullptr);
}

TEST(CookieStore, KeepsTheNewestFiftyPerDomainAndThreeHundredInAll) {
    CookieStore store;
    for (int i = 0; i < 60; ++i) {
        store.set_from_header("http://a.test/", "a" + std::to_string(i) + "=1");
    }
    store.set_from_header("http://a.test/", "a10=2");  // set again: keeps its age
    EXPECT_EQ(store.size(), CookieStore::kMaxPerDomain);
    // a0 to a9 were evicted as the oldest. Re-setting a10 kept its age rather than making it
    // newest, so the list still starts with a10 then a11, and nothing more is evicted.
    EXPECT_EQ(store.cookies_for("http://a.test/").rfind("a10=2; a11=1; ", 0), 0u);

    // 350 more cookies on top of a.test's 50 go past kMaxCookies. The oldest go first across all
    // domains, so a.test, set earliest, is emptied, h0 loses its first cookies, and h6, set last,
    // keeps its own.
    for (int host = 0; host < 7; ++host) {
        for (int i = 0; i < 50; ++i) {
            store.set_from_header("http://h" + std::to_string(host) + ".test/",
                                  "c" + std::to_string(i) + "=1");
        }
    }
    EXPECT_EQ(store.size(), CookieStore::kMaxCookies);
    EXPECT_EQ(store.cookies_for("http://a.test/"), "");
    EXPECT_EQ(store.cookies_for("http://h0.test/").rfind("c0=1; ", 0), Text::npos);
    EXPECT_NE(store.cookies_for("http://h6.test/"), "");

    // A cookie over 4 KiB is ignored, as browsers ignore it.
    store.clear();
    // The limit counts the whole cookie: 5000 value bytes are refused, 4000 accepted, and size()
    // shows the refusal stored nothing.
    EXPECT_FALSE(store.set_from_header("http://a.test/", "big=" + Text(5000, 'v')));
    EXPECT_TRUE(store.set_from_header("http://a.test/", "fits=" + Text(4000, 'v')));
    EXPECT_EQ(store.size(), 1u);
}

TEST(CookieStore, RawBytesOfAValueAreKeptBeforeTheAttributes) {
    CookieStore store;
    // UTF-8 of a Chinese character ends in a byte that GBK takes for a lead byte.
    EXPECT_TRUE(store.set_from_header("http://a.test/x/y", "n=\xE4\xB8\xAD; Path=/"));
    // The value bytes come back unchanged, and "; Path=/" after them still reads as an attribute,
    // so the cookie set from /x/y is sent for "/".
    EXPECT_EQ(store.cookies_for("http://a.test/"), "n=\xE4\xB8\xAD");
}
