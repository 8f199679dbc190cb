// RegexObject and the regex engine under it: switches, match order, replacement,
// work limits, GBK positions.
#include "script/regex_object.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/regex_engine.h"

namespace {

// Four runs of one to three digits joined by literal dots, with no anchors and no range check, so
// a match can begin inside a longer digit run and "999" passes as a part.
const Text kDottedQuad = "\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}";

// RegexObject is used both unmade and after create; match returns the number of matches found, and
// match_text is indexed from 1.
TEST(RegexObject, CreateSwitchesDefaultToOnAndCountsStartAtZero) {
    RegexObject regex;
    // A RegexObject that was never created has an empty pattern, and match on it returns 0 instead
    // of failing.
    EXPECT_FALSE(regex.get_pattern().size());
    EXPECT_EQ(regex.match("abc"), 0);

    ASSERT_TRUE(regex.create("^b"));
    EXPECT_EQ(regex.get_pattern(), "^b");
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.submatch_count(), 0);
    // Ignore case, multiline and global all on: both lines' "B" and "b" are found.
    EXPECT_EQ(regex.match("a\nBx\nby"), 2);
    EXPECT_EQ(regex.match_text(1), "B");

    // With all three switches off, ^ anchors only at the start of the text, where "a" stands, so
    // no line's b is found.
    ASSERT_TRUE(regex.create("^b", false, false, false));
    EXPECT_EQ(regex.match("a\nBx\nby"), 0);
    // Without the global switch the run stops at the first match, so "abcb" counts 1 and not 2.
    ASSERT_TRUE(regex.create("b", false, false, false));
    EXPECT_EQ(regex.match("abcb"), 1);
}

TEST(RegexObject, CountsAndSubmatchesFollowTheLastRun) {
    RegexObject regex;
    ASSERT_TRUE(regex.create("(\\d+)-(\\d+)|(x)"));
    EXPECT_EQ(regex.match("1-2 and 33-44"), 2);
    EXPECT_EQ(regex.match_count(), 2);
    // The submatch count is the number of capture groups in the pattern, three here, and not the
    // number that took part in a given match.
    EXPECT_EQ(regex.submatch_count(), 3);
    EXPECT_EQ(regex.match_text(2), "33-44");
    EXPECT_EQ(regex.submatch_text(2, 1), "33");
    EXPECT_EQ(regex.submatch_text(2, 2), "44");
    EXPECT_EQ(regex.submatch_text(2, 3), "");  // took no part
    // An index past the last match, or a group number past the last group, gives empty text
    // instead of failing.
    EXPECT_EQ(regex.match_text(3), "");
    EXPECT_EQ(regex.submatch_text(1, 4), "");

    // The copy keeps the counts and texts of the run made before it, and the later runs on the
    // original leave them as they were.
    RegexObject kept = regex.copy();
    EXPECT_EQ(regex.match("no digits"), 0);
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.submatch_count(), 0);
    EXPECT_EQ(regex.match_text(1), "");
    EXPECT_EQ(kept.match_count(), 2);
    EXPECT_EQ(kept.match_text(1), "1-2");

    // A pattern that fails to compile also clears the old one, so the object then matches nothing;
    // the copy still holds its own pattern.
    EXPECT_FALSE(regex.create("(unclosed"));
    EXPECT_EQ(regex.get_pattern(), "");
    EXPECT_EQ(regex.match("(unclosed"), 0);
    EXPECT_EQ(kept.get_pattern(), "(\\d+)-(\\d+)|(x)");
}

TEST(RegexObject, DottedQuadsAreFoundLeftmostAndWithoutOverlap) {
    struct Case {
        Text text;
        int count;
        Text first;
        Text second;
    };
    // In "1234.5.6.7" no match can start at the first digit, since "123" is followed by "4" and
    // not a dot, so the leftmost match starts one digit later. In "1.2.3.4.5" only ".5" is left
    // after the first match, which is too short for another.
    const Case cases[] = {
        {"a1.2.3.4b5.6.7.8", 2, "1.2.3.4", "5.6.7.8"},
        {"IP: 203.0.113.7\r\n", 1, "203.0.113.7", ""},
        {"1234.5.6.7", 1, "234.5.6.7", ""},
        {"1.2.3.4.5", 1, "1.2.3.4", ""},
        {"999.999.999.999", 1, "999.999.999.999", ""},
        {"版本 1.0.0.12，您的地址：203.0.113.7", 2, "1.0.0.12", "203.0.113.7"},
        {"<h1>404 页面不存在</h1>", 0, "", ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new object, so texts from a run on an earlier case cannot stand in for
        // missing ones.
        RegexObject regex;
        ASSERT_TRUE(regex.create(kDottedQuad));
        EXPECT_EQ(regex.match(c.text), c.count) << c.text;
        EXPECT_EQ(regex.match_text(1), c.first) << c.text;
        EXPECT_EQ(regex.match_text(2), c.second) << c.text;
    }
}

TEST(RegexObject, ReplaceExpandsGroupAndMatchReferences) {
    struct Case {
        Text pattern;
        bool global;
        Text text;
        Text replacement;
        Text expected;
    };
    // $n is a group, $& the whole match, $` the text before it, $' the text after it, and $$ a
    // literal dollar. "$10" means group 10 when the pattern has ten groups, and otherwise group 1
    // followed by "0". "$01" reads as group 1. A group that took no part gives empty text. "x*"
    // matches empty at each of the four positions of "abc", so "-" goes in four times.
    const Case cases[] = {
        {"(\\w+)@(\\w+)", true, "me@host, you@there", "$2 at $1", "host at me, there at you"},
        {"b", true, "abcb", "[$&]", "a[b]c[b]"},
        {"b", true, "abc", "<$`|$'>", "a<a|c>c"},
        {"b", true, "abc", "$$1", "a$1c"},
        {"(a)", true, "a", "$10", "a0"},       // one group: $1 then "0"
        {"(a)", true, "a", "$2$0$", "$2$0$"},  // no such groups: kept as written
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", true, "abcdefghij", "$10$01", "ja"},
        {"(x)?y", true, "y", "[$1]", "[]"},
        {"b", false, "abcb", "x", "axcb"},
        {"x*", true, "abc", "-", "-a-b-c-"},
        {"中", true, "中国中", "文", "文国文"},
    };
    for (const Case& c : cases) {
        RegexObject regex;
        // Ignore case and multiline are on in every case; only the global switch varies.
        ASSERT_TRUE(regex.create(c.pattern, true, true, c.global)) << c.pattern;
        EXPECT_EQ(regex.replace(c.text, c.replacement), c.expected) << c.pattern;
    }
    // An object without a pattern returns empty text from replace, not the input.
    EXPECT_EQ(RegexObject().replace("abc", "x"), "");
}

TEST(RegexObject, CatastrophicBacktrackingEndsWithinItsLimits) {
    // Nested + over 5000 a's, with a "b" before the end so that $ can never match, makes the
    // engine try every way of splitting the run. The object stops at its limits and reports no
    // match. replace then returns empty text instead of the input.
    const Text text = Text(5000, 'a') + "b";
    RegexObject regex;
    ASSERT_TRUE(regex.create("(a+)+$"));
    EXPECT_EQ(regex.match(text), 0);
    EXPECT_EQ(regex.replace(text, "x"), "");

    // Every start position stays under the per-attempt limit; the run as a whole is bounded.
    Regex engine;
    ASSERT_TRUE(engine.compile("a*a*a*c|y", {false, false, true}));
    // The y at the end would match if the run reached it, so complete being false shows that the
    // run was cut off before the end.
    EXPECT_FALSE(engine.execute(Text(400, 'a') + "y").complete);
}

TEST(RegexEngine, PositionsAndLengthsAreGbkBytes) {
    struct Case {
        Text pattern;
        Text text;
        std::vector<std::pair<int, int>> spans;
    };
    // Each Chinese character takes two bytes, so in "中文12汉字345" the digits "12" start at byte 5
    // and "345" at byte 11. Positions count from 1. The empty pattern matches at 1, 3 and 4, which
    // are the starts of the characters and the end of the text, and never at 2, inside 中.
    const Case cases[] = {
        {"\\d+", "中文12汉字345", {{5, 2}, {11, 3}}},
        {"汉字", "中文12汉字345", {{7, 4}}},
        {".", "a中", {{1, 1}, {2, 2}}},
        {"ABC", "中abc", {{3, 3}}},
        {"b",
         "a\xFF"
         "b\x81",
         {{3, 1}}},  // bytes GBK cannot read keep their place
        {"", "中a", {{1, 0}, {3, 0}, {4, 0}}},
        // A pair that does not convert is one character, so no match starts inside it; so
        // is a lead byte at the end, and 0x80 (the euro sign).
        {".",
         "\x81\x7F"
         "b",
         {{1, 2}, {3, 1}}},
        {".", "a\x81", {{1, 1}, {2, 1}}},
        {".", "\x80", {{1, 1}}},
    };
    for (const Case& c : cases) {
        Regex regex;
        // The "ABC" case matching "abc" depends on these options making matching case-blind.
        ASSERT_TRUE(regex.compile(c.pattern, {true, false, true})) << c.pattern;
        RegexRun run = regex.execute(c.text);
        EXPECT_TRUE(run.complete);
        std::vector<std::pair<int, int>> spans;
        for (const RegexMatch& m : run.matches) {
            spans.emplace_back(m.position, m.length);
            // Positions count from 1, so the match's own text must equal the bytes of its span,
            // one before its position.
            EXPECT_EQ(m.text, c.text.substr(m.position - 1, m.length));
        }
        EXPECT_EQ(spans, c.spans) << c.pattern;
    }

    Regex groups;
    ASSERT_TRUE(groups.compile("(中)(x)?(文)", {}));
    RegexRun run = groups.execute("a中文");
    // groups[0] is the first capture group. A group that took no part has position 0. Here 中
    // starts at byte 2, after "a", and 文 at byte 4.
    ASSERT_EQ(run.matches.size(), 1u);
    EXPECT_EQ(run.matches[0].groups[0].position, 2);
    EXPECT_EQ(run.matches[0].groups[1].position, 0);
    EXPECT_EQ(run.matches[0].groups[2].position, 4);
    EXPECT_EQ(run.matches[0].groups[2].text, "文");
}

// Random patterns over random GBK texts (broken characters included): matches lie on the
// text in order without overlap, and replacing each match by itself gives the text back.
TEST(RegexEngine, RandomPatternsAndTextsKeepMatchesInPlace) {
    // Pieces such as a lone ")" or "\\1" with no group make many patterns fail to compile. Those
    // rounds are skipped, and the count at the end makes sure enough of them did compile.
    const Text pattern_pieces[] = {"a", "中",    ".", "\\d", "+",     "*",   "?",   "(",     ")",
                                   "|", "[a中]", "^", "$",   "{1,3}", "\\.", "\\b", "(?=a)", "\\1"};
    const Text text_pieces[] = {"a",    "A",  "1",    ".",    "中",      "文",
                                "\r\n", "\n", "\x81", "\xFF", "\x81\x30"};
    // A fixed seed makes every run try the same patterns, so a failure can be repeated.
    std::mt19937 random(5);
    const auto some_text = [&](const auto& pieces, int most) {
        Text text;
        // Picks between 0 and `most` pieces, so empty patterns and empty texts occur too.
        for (int n = static_cast<int>(random() % (most + 1)); n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        return text;
    };
    // Walks from the start of the text by characters: two bytes for a GBK lead byte that has a
    // byte after it, and one byte otherwise. It is true only when the walk lands exactly on
    // `position`. For "中a" and position 2 the walk goes from byte 1 to byte 3, so it returns
    // false.
    const auto character_start = [](const Text& text, int position) {
        std::size_t i = 0;
        while (i + 1 < static_cast<std::size_t>(position)) {
            i += is_gbk_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2
                                                                                              : 1;
        }
        return i + 1 == static_cast<std::size_t>(position);
    };
    int compiled = 0;
    for (int round = 0; round < 2000; ++round) {
        Regex regex;
        const Text pattern = some_text(pattern_pieces, 5);
        // Each option is drawn on its own; the third is on in three rounds out of four.
        if (!regex.compile(pattern, {random() % 2 == 0, random() % 2 == 0, random() % 4 != 0})) {
            continue;
        }
        ++compiled;
        const Text text = some_text(text_pieces, 12);
        const RegexRun run = regex.execute(text);
        ASSERT_TRUE(run.complete) << pattern;
        int after = 1;  // where the next match may begin
        for (const RegexMatch& m : run.matches) {
            ASSERT_GE(m.position, after) << pattern << " in " << text;
            ASSERT_TRUE(character_start(text, m.position)) << pattern << " in " << text;
            ASSERT_LE(m.position - 1 + m.length, static_cast<int>(text.size())) << pattern;
            ASSERT_EQ(m.text, text.substr(m.position - 1, m.length)) << pattern;
            ASSERT_EQ(static_cast<int>(m.groups.size()), regex.group_count());
            for (const RegexGroup& g : m.groups) {
                if (g.position > 0) {
                    ASSERT_EQ(g.text, text.substr(g.position - 1, g.length)) << pattern;
                }
            }
            // An empty match still moves the bound on by one byte, so two empty matches can never
            // share a position.
            after = m.position + std::max(m.length, 1);
        }
        // Putting each match back in place of itself rebuilds the text only if the matches are in
        // order and do not overlap, and if the text between them is kept.
        ASSERT_EQ(regex.replace(text, "$&"), text) << pattern;
    }
    // Proves that a good share of the 2000 rounds did test something, and were not all skipped by
    // failed compiles.
    EXPECT_GT(compiled, 700);
}

}  // namespace
