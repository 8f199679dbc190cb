// Header blocks read as bytes first: the cookie pairs and the Location each block yields.
#include <gtest/gtest.h>

#include "base/header_block.h"
#include "http/set_cookie_walk.h"

// CR, LF and CRLF each end a line, and empty lines do not end the walk. Folded lines join the
// value with one blank. Names match whole and in any case, and a blank between the name and the
// colon is allowed, but "Set Cookie" and "X-Set-Cookie" are not matched.
TEST(HeaderBlock, CookiePairsAndLocationOfEachBlock) {
    struct Case {
        const char* name;
        Text block;
        TextArray pairs;
        std::optional<Text> location;
    };
    // Raw UTF-8 is written as escapes: a literal would become GBK.
    const Text kZhong = "\xE4\xB8\xAD";
    // Each pair is the text before the first ';' with one ';' appended, so an empty Set-Cookie
    // yields ";" and attributes such as path are dropped. A lone UTF-8 lead byte right before CR
    // stays in the pair and does not swallow the line end.
    const Case cases[] = {
        {"lead byte before CR",
         "HTTP/1.1 200 OK\r\nSet-Cookie:a=\xE4\r\nX:1\r\n\r\n",
         {"a=\xE4;"},
         std::nullopt},
        {"lone LF",
         "HTTP/1.1 302 Found\nSet-Cookie: a=1; path=/\nLocation: /next\n\n",
         {"a=1;"},
         "/next"},
        {"lone CR",
         "HTTP/1.1 200 OK\rSet-Cookie: a=1\rSet-Cookie: b=2\r\n",
         {"a=1;", "b=2;"},
         std::nullopt},
        {"Content-Location is not Location",
         "HTTP/1.1 200 OK\r\nContent-Location: /other\r\nX-Location: /x\r\n\r\n",
         {},
         std::nullopt},
        {"Location after Content-Location",
         "HTTP/1.1 302 Found\r\nContent-Location: /other\r\nlocation:  /real \r\n\r\n",
         {},
         "/real"},
        {"raw UTF-8 in Set-Cookie and Location",
         "HTTP/1.1 302 Found\r\nSet-Cookie: n=" + kZhong + "; path=/\r\nSet-Cookie: m=" + kZhong +
             "\r\nLocation: /final/" + kZhong + "\r\n\r\n",
         {"n=" + kZhong + ";", "m=" + kZhong + ";"},
         "/final/" + kZhong},
        {"folded lines",
         "HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\n ; path=/\r\nLocation: /x\r\n\tmore\r\n",
         {"a=1;"},
         "/x more"},
        {"value begun on a folded line",
         "HTTP/1.1 302 Found\r\nSet-Cookie:\r\n a=1\r\nLocation:\r\n /x\r\n\t/y \r\n",
         {"a=1;"},
         "/x /y"},
        {"empty lines",
         "\r\nHTTP/1.1 200 OK\r\n\r\nSet-Cookie: a=1\r\n\r\n\r\nSet-Cookie: b=2",
         {"a=1;", "b=2;"},
         std::nullopt},
        {"names matched whole, in any case",
         "HTTP/1.1 200 OK\r\nset-cookie:c=3\r\nX-Set-Cookie: z=9\r\nSet-Cookie : d=4\r\n"
         "Set Cookie: y=8\r\nSet-Cookie:\r\n",
         {"c=3;", "d=4;", ";"},
         std::nullopt},
        {"status line with a colon", "HTTP/1.1 302 Location: /no\r\n\r\n", {}, std::nullopt},
    };
    // header_value gives nullopt when the name is absent and trims blanks around the value. A
    // colon in the status line is never read as a header.
    for (const Case& c : cases) {
        EXPECT_EQ(set_cookie_pairs(c.block), c.pairs) << c.name;
        EXPECT_EQ(header_value(c.block, "Location"), c.location) << c.name;
    }
}

TEST(HeaderBlock, ContentLengthIsNotFoundInsideAnotherName) {
    const Text block = "HTTP/1.1 200 OK\r\nX-Content-Length: 9\r\nContent-Length:  12 \r\n\r\n";
    // The whole name is compared without case, so the earlier "X-Content-Length: 9" is skipped and
    // the blanks around 12 are trimmed.
    EXPECT_EQ(header_value(block, "content-length"), "12");
    EXPECT_EQ(header_value("HTTP/1.1 200 OK\r\nX-Content-Length: 9\r\n", "Content-Length"),
              std::nullopt);
}
