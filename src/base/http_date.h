// Reading the dates of HTTP headers (Date, a cookie's Expires).
#pragma once

#include <cstdint>
#include <optional>

#include "base/text.h"

// Seconds since 1970 UTC of an HTTP date ("Fri, 11 Dec 2026 13:24:05 GMT", also the
// obsolete "Friday, 11-Dec-26 13:24:05 GMT", the cookie form "Fri, 11-Dec-2026 13:24:05
// GMT" and asctime's "Fri Dec 11 13:24:05 2026"); empty when unreadable.
std::optional<std::int64_t> parse_http_date(const Text& value);
