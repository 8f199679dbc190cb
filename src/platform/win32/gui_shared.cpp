// Texts, scale and font shared by the Win32 toolkit's files.
#include "platform/win32/gui_shared.h"

#include <windows.h>

#include <commctrl.h>

#include <map>

#include "platform/codepage.h"

namespace {

// The design scale: scaled and unscaled convert between it and a window's DPI, and dpi_of falls
// back to it.
constexpr UINT kDesignDpi = 96;

}  // namespace

std::wstring to_wide(const Text& gbk) {
    const WideText wide = multibyte_to_wide(kCodePageGbk, gbk);
    return std::wstring(wide.begin(), wide.end());
}

// `lossless` is found by a round trip: the GBK result is converted back to UTF-16 and compared
// with the input, so any character replaced on the way makes them differ.
Text from_wide(const std::wstring& wide, bool* lossless) {
    const WideText units(wide.begin(), wide.end());
    Text gbk = wide_to_multibyte(kCodePageGbk, units);
    if (lossless != nullptr) {
        *lossless = multibyte_to_wide(kCodePageGbk, gbk) == units;
    }
    return gbk;
}

std::wstring window_text(HWND hwnd) {
    // Room for the reported length plus the terminating null; the resize then keeps only the count
    // GetWindowTextW says it copied, so no trailing nulls stay in the string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

void start_toolkit() {
    // The static flag makes every later call return at once; only the first call sets DPI
    // awareness and initialises the controls.
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    // ddns.exe asks for this in its manifest; test programs have none. Fails harmlessly
    // when the manifest already set it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
}

int scaled(int pixels, UINT dpi) {
    // MulDiv multiplies in 64 bits and rounds: 10 pixels at 144 dpi become 15, and unscaled(15,
    // 144) gives 10 back.
    return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

int unscaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(kDesignDpi), static_cast<int>(dpi));
}

UINT dpi_of(HWND hwnd) {
    const UINT dpi = hwnd != nullptr ? GetDpiForWindow(hwnd) : GetDpiForSystem();
    // A zero from either query is taken as the design scale, so unscaled never divides by zero.
    return dpi != 0 ? dpi : kDesignDpi;
}

HFONT message_font(UINT dpi) {
    // One font per DPI, created on first request and never deleted, so callers may keep the handle
    // without freeing it.
    static std::map<UINT, HFONT> fonts;
    auto found = fonts.find(dpi);
    if (found != fonts.end()) {
        return found->second;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // When the per-DPI query fails, the system-DPI metrics are read and the height rescaled: a
    // height of −12 at a system DPI of 96, asked for at 144, becomes −18.
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                   static_cast<int>(GetDpiForSystem()));
    }
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (font == nullptr) {
        // When creation fails, the stock GUI font is cached in its place, so later calls for that
        // DPI return it without trying again.
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    fonts.emplace(dpi, font);
    return font;
}

HFONT smaller_message_font(const LOGFONTW& font) {
    // Keyed by face name and height only; two LOGFONTs that differ only in other fields get the
    // handle made for the first.
    static std::map<std::pair<std::wstring, LONG>, HFONT> fonts;
    const auto key = std::make_pair(std::wstring(font.lfFaceName), font.lfHeight);
    auto found = fonts.find(key);
    if (found != fonts.end()) {
        return found->second;
    }
    HFONT made = CreateFontIndirectW(&font);
    fonts.emplace(key, made);
    return made;
}
