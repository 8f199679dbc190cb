// The start-up steps shared by the window and the headless mode: the welcome line, the
// settings file (created with its defaults when missing), and the summary of every setting.
#pragma once

#include "base/text.h"

// The summary shows only the secret's last 4 characters: a log box is seen by whoever
// looks at the screen, a terminal's lines end up in journals.
void initialise_settings_and_log();
// All but the last 4 characters replaced by "*": how the log shows the AccessKey Secret.
Text masked_secret(const Text& secret);
