// Code-page conversion over MultiByteToWideChar and WideCharToMultiByte. What does not
// convert is replaced as on Linux, whatever Windows or Wine would do on their own: one
// U+FFFD for every byte that starts no valid character, one "?" for every character the
// code page cannot hold (a surrogate pair is one character), and no best-fit look-alikes.
#include "platform/codepage.h"

#include <windows.h>

#include <climits>

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

bool is_supported(int code_page) {
    return code_page == kCodePageAnsi || code_page == kCodePageGbk || code_page == kCodePageUtf8;
}

wchar_t* wide_data(WideText& wide) {
    return reinterpret_cast<wchar_t*>(wide.data());
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Bytes of the character that `byte` starts, by the code page's lead bytes; 0 when no
// character starts with it.
std::size_t character_size(UINT code_page, unsigned char byte) {
    if (byte < 0x80) {
        return 1;
    }
    if (code_page == CP_UTF8) {
        if (byte >= 0xC2 && byte <= 0xDF) {
            return 2;
        }
        if (byte >= 0xE0 && byte <= 0xEF) {
            return 3;
        }
        return byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    }
    return IsDBCSLeadByteEx(code_page, byte) ? 2 : 1;
}

// The length of the longest start of `text` that ends at a character's end. Wine and
// Windows disagree on a character cut short at the end, so it is never handed to them.
std::size_t whole_characters(UINT code_page, const Text& text) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = character_size(code_page, static_cast<unsigned char>(text[i]));
        i += size == 0 ? 1 : size;
        if (i <= text.size()) {
            end = i;
        }
    }
    return end;
}

// Appends the conversion of `size` bytes; false, appending nothing, when they hold an
// invalid sequence.
bool append_wide(UINT code_page, const char* bytes, std::size_t size, WideText& wide) {
    if (size == 0) {
        return true;
    }
    const std::size_t at = wide.size();
    wide.resize(at + size);  // a byte never gives more than one UTF-16 unit
    const int made =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size),
                            wide_data(wide) + at, static_cast<int>(size));
    wide.resize(at + (made > 0 ? static_cast<std::size_t>(made) : 0));
    return made > 0;
}

// Character by character: a byte that starts no valid character becomes U+FFFD and the
// next byte is read afresh.
void append_wide_slowly(UINT code_page, const Text& text, std::size_t from, WideText& wide) {
    for (std::size_t i = from; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            wide.push_back(byte);
            ++i;
            continue;
        }
        const std::size_t size = character_size(code_page, byte);
        if (size != 0 && i + size <= text.size() &&
            append_wide(code_page, text.data() + i, size, wide)) {
            i += size;
        } else {
            wide.push_back(u'\uFFFD');
            ++i;
        }
    }
}

// Appends the conversion of `size` UTF-16 units that hold no lone surrogate; false when
// the code page cannot hold one of them.
bool append_multibyte(UINT code_page, const char16_t* units, std::size_t size, Text& out) {
    const std::size_t at = out.size();
    out.resize(at + size * 3);  // at most three bytes a unit, in UTF-8
    const wchar_t* source = reinterpret_cast<const wchar_t*>(units);
    BOOL used_default = FALSE;
    int made = 0;
    if (code_page == CP_UTF8) {
        made = WideCharToMultiByte(code_page, 0, source, static_cast<int>(size), out.data() + at,
                                   static_cast<int>(size * 3), nullptr, nullptr);
    } else {
        made = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, source, static_cast<int>(size),
                                   out.data() + at, static_cast<int>(size * 3), "?", &used_default);
    }
    out.resize(at + (made > 0 ? static_cast<std::size_t>(made) : 0));
    return made > 0 && !used_default;
}

}  // namespace

WideText multibyte_to_wide(int code_page, const Text& text) {
    if (!is_supported(code_page) || text.empty() || text.size() > INT_MAX) {
        return WideText();
    }
    const UINT page = static_cast<UINT>(code_page);
    WideText wide;
    wide.reserve(text.size());
    // Valid text, the usual case, converts in one call.
    const std::size_t whole = whole_characters(page, text);
    if (append_wide(page, text.data(), whole, wide)) {
        append_wide_slowly(page, text, whole, wide);
    } else {
        append_wide_slowly(page, text, 0, wide);
    }
    return wide;
}

Text wide_to_multibyte(int code_page, const WideText& wide) {
    if (!is_supported(code_page) || wide.empty() || wide.size() > INT_MAX / 3) {
        return Text();
    }
    const UINT page = static_cast<UINT>(code_page);
    Text out;
    out.reserve(wide.size() * 2);
    // Runs without surrogates convert in one call each (unconvertible characters become the
    // default "?" one for one); each surrogate pair, or lone surrogate, on its own.
    for (std::size_t i = 0; i < wide.size();) {
        std::size_t end = i;
        while (end < wide.size() && !is_high_surrogate(wide[end]) && !is_low_surrogate(wide[end])) {
            ++end;
        }
        if (end > i) {
            append_multibyte(page, wide.data() + i, end - i, out);
            i = end;
            continue;
        }
        const bool pair =
            is_high_surrogate(wide[i]) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1]);
        const std::size_t at = out.size();
        if (!pair || !append_multibyte(page, wide.data() + i, 2, out)) {
            out.resize(at);
            out.push_back('?');
        }
        i += pair ? 2 : 1;
    }
    return out;
}
