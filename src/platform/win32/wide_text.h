// GBK text and the UTF-16 strings of the W functions, converted at code page 936 whatever
// the system's ANSI code page is, so that names and paths read the same on every system.
#pragma once

#include <optional>
#include <string>

#include "base/text.h"

// Empty when `gbk` holds bytes that are not GBK: a path must not change on the way.
std::optional<std::wstring> gbk_to_wide(const Text& gbk);
// Characters GBK cannot hold become "?"; `lossless` tells whether any did.
Text wide_to_gbk(const std::wstring& wide, bool* lossless = nullptr);
// A header or URL text for WinHTTP: GBK read as GBK, any other bytes one by one.
std::wstring protocol_text_to_wide(const Text& text);
