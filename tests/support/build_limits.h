// What the test build of this system lacks, so that a case needing it is skipped with the
// reason instead of failing. Each returns null where the build has it:
//   if (const char* why = without_https_servers()) GTEST_SKIP() << why;
#pragma once

// Loopback HTTPS servers and their throwaway certificate authority.
const char* without_https_servers();
// Null on Linux; elsewhere `reason`, which says what of Linux the case needs.
const char* linux_only(const char* reason);
// Null on Linux; on Windows `gap`: how the Windows build's HTTP service (WinHTTP as Wine 8
// runs it) still answers otherwise than the case expects, skipped until it is mended.
const char* windows_gap(const char* gap);
