// URL, header and cookie text helpers of the one-shot web request.
#include <gtest/gtest.h>

#include "http/http_text.h"

// The cases show that normalize_header_names drops empty lines and lines without a colon, and
// rejoins the kept lines with CRLF. It raises the first letter of each hyphen-separated word of
// the name and leaves every other letter as it is, so "cONTENT-tYPE" becomes "CONTENT-TYPE". The
// value after the first colon is untouched, later colons included.
TEST(HttpText, NormalizeHeaderNames) {
    struct Case {
        Text input;
        Text expected;
    };
    const Case cases[] = {
        {"", ""},
        {"x-forwarded-for: 1", "X-Forwarded-For: 1"},
        {"no colon here", ""},
        {"accept:*/*\r\n\r\nuser-agent: a:b\r\nbroken", "Accept:*/*\r\nUser-Agent: a:b"},
        {"cONTENT-tYPE:x", "CONTENT-TYPE:x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_header_names(c.input), c.expected) << c.input;
    }
}

TEST(HttpText, MarkersAndColons) {
    EXPECT_EQ(text_between("key=value;", "key=", ";"), "value");
    EXPECT_EQ(text_between("key=value", "key=", ";"), "");
    // An empty value between the markers, a missing end marker and a missing start marker all
    // yield "", so callers cannot tell them apart.
    EXPECT_EQ(text_between("a;key=;", "key=", ";"), "");
    EXPECT_EQ(text_between("nothing", "key=", ";"), "");
    EXPECT_EQ(text_before("Set-Cookie: a=1", ": "), "Set-Cookie");
    EXPECT_EQ(text_before(": a=1", ": "), "");
    // An empty marker returns the whole text, but a marker that is not found returns "", not the
    // text.
    EXPECT_EQ(text_before("abc", ""), "abc");
    EXPECT_EQ(text_before("abc", "x"), "");
    EXPECT_EQ(text_after_colon("Agent:  x y  "), "x y");
    EXPECT_EQ(text_after_colon("none"), "");
    EXPECT_EQ(capitalize_first("abc"), "Abc");
    EXPECT_EQ(capitalize_first(""), "");
    // Bytes above 0x7F are not letters to capitalize_first and pass through unchanged.
    EXPECT_EQ(capitalize_first("\xD6\xD0x"), "\xD6\xD0x");
}

TEST(HttpText, MergeCookieText) {
    struct Case {
        Text sent;
        Text received;
        Text merged;
    };
    // Received pairs come first, then sent pairs whose names were not received. Pairs valued
    // "deleted" are dropped, a repeated name keeps its first value, and stray blanks and a
    // trailing ";" are trimmed. For example, "a=1; b=2" merged with "b=3; c=deleted" gives b=3
    // from the answer, drops c, and keeps a=1.
    const Case cases[] = {
        {"a=1; b=2", "b=3; c=deleted", "b=3; a=1"},
        {"a=1; a=2; d=deleted; e=5", "", "a=1; e=5"},
        {"a=1; b=2;", "", "a=1; b=2"},
        {"", "x=1; x=1", "x=1"},
        {"  a=1 ", "b=2", "b=2; a=1"},
    };
    for (const Case& c : cases) {
        Text sent = c.sent;
        Text received = c.received;
        EXPECT_EQ(merge_cookie_text(sent, received), c.merged) << c.sent << " | " << c.received;
        // merge_cookie_text also writes its result back into the sent text.
        EXPECT_EQ(sent, c.merged);
    }
}

TEST(HttpText, CookieNamesAndItems) {
    EXPECT_EQ(cookie_name(" sid = 42"), "sid");
    EXPECT_EQ(cookie_name(" flag "), "flag");
    EXPECT_TRUE(has_cookie_name({"a=1", "B=2"}, "B"));
    EXPECT_FALSE(has_cookie_name({"a=1", "B=2"}, "b"));
    EXPECT_EQ(remove_duplicate_items("a; b; a", "; "), "a; b");
    EXPECT_EQ(find_item({}, "a"), -1);
    // For a repeated item the index of the last match is returned (2, not 1), and -1 is returned
    // for an empty array. has_cookie_name compares names with case, so "b" does not find "B".
    EXPECT_EQ(find_item({"a", "b", "b"}, "b"), 2);
}
