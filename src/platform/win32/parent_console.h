// ddns.exe is a window program without a console of its own; started from a command prompt
// with options, it writes its answers (--help, --version, --headless) to that prompt's
// console. Only for src/platform/win32.
#pragma once

// Gives back the console borrowed at start-up, when the windows are shown after all.
void release_parent_console();
