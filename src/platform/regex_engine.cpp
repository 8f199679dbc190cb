// Regex over the C++ library's regular expressions (ECMAScript grammar, the flavour of the
// script host's RegExp). The GBK text is matched as characters, one wide character each,
// so that no match starts or ends inside a double-byte character; positions map back to
// GBK bytes.
#include "platform/regex_engine.h"

#include <limits>
#include <locale>
#include <regex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/codepage.h"

namespace {

// The C++ library has no work limit of its own: every character the matcher compares is
// counted, and a run gives up when it has compared this many (plus a share per character
// of the text), so that no pattern and text (catastrophic backtracking) can hang us.
constexpr long kRunBudget = 1000000;
constexpr long kBudgetPerCharacter = 64;

thread_local long t_budget = 0;

struct BudgetSpent {};

// The library's traits with a counter in the two calls the matcher makes for every
// character it compares (the collate switch makes it call them). Ranges and equivalence
// classes compare by character value: the library's own collation calls cost more than
// the whole match.
struct CountingTraits : std::regex_traits<wchar_t> {
    wchar_t translate(wchar_t c) const {
        spend();
        return c;
    }
    wchar_t translate_nocase(wchar_t c) const {
        spend();
        return case_folding().tolower(c);
    }
    template <typename Iterator>
    string_type transform(Iterator first, Iterator last) const {
        return string_type(first, last);
    }
    template <typename Iterator>
    string_type transform_primary(Iterator first, Iterator last) const {
        return string_type(first, last);
    }
    // The library's own looks its locale's facet up at every character.
    bool isctype(wchar_t c, char_class_type mask) const {
        return case_folding().is(mask._M_base, c) ||
               ((mask._M_extended & char_class_type::_S_under) != 0 && c == L'_');
    }
    static const std::ctype<wchar_t>& case_folding() {
        static const std::ctype<wchar_t>& facet =
            std::use_facet<std::ctype<wchar_t>>(std::locale());
        return facet;
    }
    static void spend() {
        if (--t_budget < 0) {
            throw BudgetSpent{};
        }
    }
};

using WideRegex = std::basic_regex<wchar_t, CountingTraits>;
using WideMatch = std::match_results<const wchar_t*>;

// A GBK text as characters, with the GBK offset of each (and of the end).
struct Subject {
    std::wstring characters;
    std::vector<int> offsets;
};

// One GBK character (one byte, or a lead byte and the next) as one wide character; one that
// does not convert is U+FFFD.
wchar_t character_of(const Text& bytes) {
    const WideText wide = multibyte_to_wide(kCodePageGbk, bytes);
    return wide.size() == 1 ? static_cast<wchar_t>(wide[0]) : L'\xFFFD';
}

Subject decode(const Text& text) {
    Subject subject;
    subject.characters.reserve(text.size());
    subject.offsets.reserve(text.size() + 1);
    // A page has few distinct double-byte characters: each is converted once.
    std::unordered_map<unsigned, wchar_t> seen;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t size = is_gbk_lead_byte(lead) && i + 1 < text.size() ? 2 : 1;
        wchar_t character = static_cast<wchar_t>(lead);
        if (lead >= 0x80) {
            const unsigned key =
                size == 2 ? (lead << 8) | static_cast<unsigned char>(text[i + 1]) : lead;
            auto found = seen.find(key);
            if (found == seen.end()) {
                found = seen.emplace(key, character_of(text.substr(i, size))).first;
            }
            character = found->second;
        }
        subject.characters.push_back(character);
        subject.offsets.push_back(static_cast<int>(i));
        i += size;
    }
    subject.offsets.push_back(static_cast<int>(text.size()));
    return subject;
}

// Expands $1..$99, $&, $`, $' and $$ of a replacement text for one match.
void append_replacement(Text& out, const Text& replacement, const Text& text,
                        const RegexMatch& match) {
    const int groups = static_cast<int>(match.groups.size());
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
        if (c != '$' || i + 1 >= replacement.size()) {
            out.push_back(c);
            continue;
        }
        char next = replacement[i + 1];
        if (next == '$') {
            out.push_back('$');
            ++i;
        } else if (next == '&') {
            out += match.text;
            ++i;
        } else if (next == '`') {
            out.append(text, 0, match.position - 1);
            ++i;
        } else if (next == '\'') {
            out.append(text, match.position - 1 + match.length);
            ++i;
        } else if (next >= '0' && next <= '9') {
            int one = next - '0';
            bool has_two = i + 2 < replacement.size() && replacement[i + 2] >= '0' &&
                           replacement[i + 2] <= '9';
            int two = has_two ? one * 10 + (replacement[i + 2] - '0') : 0;
            if (has_two && two >= 1 && two <= groups) {
                out += match.groups[two - 1].text;
                i += 2;
            } else if (one >= 1 && one <= groups) {
                out += match.groups[one - 1].text;
                ++i;
            } else {
                out.push_back('$');
            }
        } else {
            out.push_back('$');
        }
    }
}

}  // namespace

struct Regex::Compiled {
    WideRegex regex;
};

bool Regex::compile(const Text& pattern, const RegexOptions& options) {
    compiled_.reset();
    pattern_ = pattern;
    options_ = options;
    const WideText wide = multibyte_to_wide(kCodePageGbk, pattern);
    auto flags = std::regex_constants::ECMAScript | std::regex_constants::collate;
    if (options.ignore_case) {
        flags |= std::regex_constants::icase;
    }
    if (options.multiline) {
        flags |= std::regex_constants::multiline;
    }
    t_budget = std::numeric_limits<long>::max();
    try {
        auto compiled = std::make_shared<Compiled>();
        compiled->regex.assign(std::wstring(wide.begin(), wide.end()), flags);
        compiled_ = std::move(compiled);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int Regex::group_count() const {
    return compiled_ ? static_cast<int>(compiled_->regex.mark_count()) : 0;
}

RegexRun Regex::execute(const Text& text) const {
    RegexRun run;
    if (!compiled_) {
        return run;
    }
    const Subject subject = decode(text);
    const wchar_t* begin = subject.characters.data();
    const wchar_t* end = begin + subject.characters.size();
    const auto size = static_cast<long>(subject.characters.size());
    const auto span = [&](const WideMatch::value_type& part, int& position, int& length) {
        const int from = subject.offsets[static_cast<std::size_t>(part.first - begin)];
        const int to = subject.offsets[static_cast<std::size_t>(part.second - begin)];
        position = from + 1;
        length = to - from;
    };
    t_budget = kRunBudget + kBudgetPerCharacter * size;
    try {
        const wchar_t* start = begin;
        WideMatch found;
        while (start <= end) {
            // From the second search on, the character before `start` decides ^ and \b.
            const auto flags = start == begin ? std::regex_constants::match_default
                                              : std::regex_constants::match_prev_avail;
            if (!std::regex_search(start, end, found, compiled_->regex, flags)) {
                break;
            }
            RegexMatch match;
            span(found[0], match.position, match.length);
            match.text = text.substr(static_cast<std::size_t>(match.position - 1),
                                     static_cast<std::size_t>(match.length));
            match.groups.resize(found.size() - 1);
            for (std::size_t g = 1; g < found.size(); ++g) {
                if (!found[g].matched) {
                    continue;
                }
                RegexGroup& group = match.groups[g - 1];
                span(found[g], group.position, group.length);
                group.text = text.substr(static_cast<std::size_t>(group.position - 1),
                                         static_cast<std::size_t>(group.length));
            }
            run.matches.push_back(std::move(match));
            if (!options_.global) {
                break;
            }
            // After an empty match the search goes on one character further along.
            if (found[0].second > found[0].first) {
                start = found[0].second;
            } else if (found[0].second == end) {
                break;
            } else {
                start = found[0].second + 1;
            }
        }
    } catch (const BudgetSpent&) {
        run.complete = false;
    } catch (const std::exception&) {
        run.complete = false;
    }
    return run;
}

std::optional<Text> Regex::replace(const Text& text, const Text& replacement) const {
    if (!compiled_) {
        return std::nullopt;
    }
    RegexRun run = execute(text);
    if (!run.complete) {
        return std::nullopt;
    }
    Text out;
    std::size_t copied = 0;
    for (const RegexMatch& match : run.matches) {
        const std::size_t at = static_cast<std::size_t>(match.position - 1);
        if (at < copied) {
            continue;
        }
        out.append(text, copied, at - copied);
        append_replacement(out, replacement, text, match);
        copied = at + static_cast<std::size_t>(match.length);
    }
    out.append(text, copied);
    return out;
}
