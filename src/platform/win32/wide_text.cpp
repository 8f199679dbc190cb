// The two conversions over MultiByteToWideChar and WideCharToMultiByte.
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace {

constexpr UINT kGbk = 936;

}  // namespace

std::optional<std::wstring> gbk_to_wide(const Text& gbk) {
    // Empty input gives an empty string rather than nullopt, since the conversion call fails on a
    // length of zero.
    if (gbk.empty()) {
        return std::wstring();
    }
    // The API takes an int length, so larger input is refused.
    if (gbk.size() > INT_MAX) {
        return std::nullopt;
    }
    const int size = static_cast<int>(gbk.size());
    // With MB_ERR_INVALID_CHARS a byte sequence not valid in the code page makes the call fail,
    // giving nullopt; with an explicit size no terminator is counted, so length is the exact
    // character count.
    const int length =
        MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), length);
    return wide;
}

Text wide_to_gbk(const std::wstring& wide, bool* lossless) {
    if (lossless != nullptr) {
        *lossless = true;
    }
    if (wide.empty() || wide.size() > INT_MAX) {
        return Text();
    }
    const int size = static_cast<int>(wide.size());
    // The call sets this when a character had no mapping and the default character took its place;
    // lossless reports it.
    BOOL defaulted = FALSE;
    const int length =
        WideCharToMultiByte(kGbk, 0, wide.data(), size, nullptr, 0, nullptr, &defaulted);
    if (length <= 0) {
        if (lossless != nullptr) {
            *lossless = false;
        }
        return Text();
    }
    Text gbk(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(kGbk, 0, wide.data(), size, gbk.data(), length, nullptr, &defaulted);
    if (lossless != nullptr) {
        *lossless = defaulted == FALSE;
    }
    return gbk;
}

std::wstring protocol_text_to_wide(const Text& text) {
    if (std::optional<std::wstring> wide = gbk_to_wide(text)) {
        return *wide;
    }
    // When the bytes are not valid in the code page, each byte becomes one wide character of its
    // own.
    return std::wstring(text.begin(), text.end());
}
