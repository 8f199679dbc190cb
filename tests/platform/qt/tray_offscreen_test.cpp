// The tray icon asks the desktop whether it shows (the Qt backend only: Qt's offscreen
// platform, which the tests run on, has no tray; Wine's desktop has one).
#include <gtest/gtest.h>

#include "platform/toolkit.h"

namespace {

TEST(TrayIcon, TheOffscreenPlatformHasNoTray) {
    TrayIcon tray;
    EXPECT_FALSE(tray.is_shown());
    TrayIcon::set_shown_for_testing(true);
    EXPECT_TRUE(tray.is_shown());
    TrayIcon::set_shown_for_testing(std::nullopt);
    EXPECT_FALSE(tray.is_shown());
}

}  // namespace
