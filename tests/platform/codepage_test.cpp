// Code-page conversion at the program's edges: GBK, UTF-8 and what neither holds.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(CodePage, RoundTripsAndReplacements) {
    EXPECT_EQ(gbk_to_utf8_text("中文abc"),
              "\xE4\xB8\xAD\xE6\x96\x87"
              "abc");
    EXPECT_EQ(utf8_to_gbk_text("\xE4\xB8\xAD"), "中");
    EXPECT_EQ(multibyte_to_wide(kCodePageAnsi, "中"), u"中");
    EXPECT_EQ(multibyte_to_wide(kCodePageUtf8,
                                "a\xFF"
                                "b"),
              u"a\uFFFDb");                                  // invalid UTF-8
    EXPECT_EQ(utf8_to_gbk_text("\xF0\x9F\x98\x80!"), "?!");  // an emoji is one character
    EXPECT_EQ(wide_to_multibyte(kCodePageGbk, WideText(1, char16_t{0xD83D})),
              "?");                                 // a lone surrogate
    EXPECT_EQ(multibyte_to_wide(12345, "a"), u"");  // unknown code page
    EXPECT_EQ(gbk_to_utf8_text(""), "");
}

// Random bytes convert to well-formed UTF-8; whole GBK characters come back unchanged;
// random UTF-16 (lone surrogates included) converts without harm.
TEST(CodePage, RandomTextsConvertSafely) {
    const Text characters[] = {"a", "中", "誡", "\x81\x41", "\xA1\xA1", "\xB0\xA1", "\r\n"};
    std::mt19937 random(3);
    for (int round = 0; round < 1000; ++round) {
        Text bytes;
        Text gbk;
        for (int n = static_cast<int>(random() % 12); n > 0; --n) {
            bytes.push_back(static_cast<char>(random() % 256));
            gbk += characters[random() % std::size(characters)];
        }
        const Text utf8 = gbk_to_utf8_text(bytes);
        ASSERT_EQ(wide_to_multibyte(kCodePageUtf8, multibyte_to_wide(kCodePageUtf8, utf8)), utf8);
        ASSERT_EQ(utf8_to_gbk_text(gbk_to_utf8_text(gbk)), gbk);

        WideText wide;
        for (int n = static_cast<int>(random() % 8); n > 0; --n) {
            wide.push_back(static_cast<char16_t>(random() % 2 ? 0xD800 + random() % 0x800
                                                              : random() % 0x10000));
        }
        const Text narrow = wide_to_multibyte(kCodePageGbk, wide);
        ASSERT_LE(narrow.size(), wide.size() * 2);
        ASSERT_EQ(wide_to_multibyte(kCodePageGbk, multibyte_to_wide(kCodePageGbk, narrow)), narrow);
    }
}

// Bytes that start no valid character become U+FFFD one by one, the next byte read
// afresh; characters the code page lacks become one "?" each, never a look-alike.
TEST(CodePage, ReplacesWhatDoesNotConvertCharacterByCharacter) {
    const Text long_gbk = [] {
        Text text;
        for (int i = 0; i < 5000; ++i) {
            text += "中文";
        }
        return text;
    }();
    const WideText long_wide = multibyte_to_wide(kCodePageGbk, long_gbk);
    ASSERT_EQ(long_wide.size(), 10000u);
    const struct {
        int code_page;
        Text bytes;
        WideText wide;
    } to_wide[] = {
        {kCodePageGbk, "a\x81", u"a\uFFFD"},          // cut short at the end
        {kCodePageGbk, "\x81\x7Fz", u"\uFFFD\x7Fz"},  // not a trail byte
        {kCodePageGbk, "中\x81\x7F文", u"中\uFFFD\x7F文"},
        {kCodePageGbk, "\x80", u"\u20AC"},  // code page 936, not GB2312
        {kCodePageGbk, long_gbk + "\x81", long_wide + u"\uFFFD"},
        {kCodePageUtf8, "\xE4\xB8", u"\uFFFD\uFFFD"},  // cut short at the end
        {kCodePageUtf8, "\xE4\xB8z", u"\uFFFD\uFFFDz"},
        {kCodePageUtf8, "\xC0\x80", u"\uFFFD\uFFFD"},            // overlong
        {kCodePageUtf8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {kCodePageUtf8, "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : to_wide) {
        EXPECT_EQ(multibyte_to_wide(c.code_page, c.bytes), c.wide) << c.code_page << " " << c.bytes;
    }
    const struct {
        int code_page;
        WideText wide;
        Text bytes;
    } to_bytes[] = {
        {kCodePageGbk, u"\u00C0\u00E0", "?\xA8\xA4"},  // no best fit: À is not à
        {kCodePageGbk, u"\u20AC", "\x80"},
        {kCodePageGbk, u"a\U0001F600b", "a?b"},
        {kCodePageGbk, u"\xDE00\xD83D", "??"},  // surrogates in the wrong order
        {kCodePageUtf8, u"\xD83D!", "?!"},      // a lone surrogate
        {kCodePageUtf8, u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : to_bytes) {
        EXPECT_EQ(wide_to_multibyte(c.code_page, c.wide), c.bytes) << c.code_page << " " << c.bytes;
    }
}

}  // namespace
