// Input during a transfer: a click still queued when it ends is dropped, not acted on
// afterwards, only a click on the stop button stops the wait, and the message box a check
// opens can still be answered.
#include "platform/events.h"

#include <gtest/gtest.h>

#include "platform/toolkit.h"
#include "platform/transfer_abort.h"

namespace {

// Runs `act` once, `after_ms` from now, on the message loop that is running then.
class Later {
  public:
    Later(int after_ms, std::function<void()> act) : timer_("稍后") {
        timer_.on_tick([this, act = std::move(act)] {
            timer_.set_period(0);
            act();
        });
        timer_.set_period(after_ms);
    }

  private:
    Timer timer_;
};

TEST(MessageBox, OneOpenedDuringATransferCanBeAnswered) {
    const struct {
        const char* how;
        MessageBoxAnswer answer;
    } cases[] = {
        {"OK button", MessageBoxAnswer::ok_button},
        {"Enter", MessageBoxAnswer::enter_key},
        {"Esc", MessageBoxAnswer::escape_key},
    };
    for (const auto& c : cases) {
        TransferScope busy;
        std::optional<OpenMessageBox> seen;
        bool stuck = false;
        Later answer(50, [&] {
            seen = open_message_box();
            answer_message_box(c.answer);
        });
        Later rescue(3000, [&] { stuck = answer_message_box(MessageBoxAnswer::dismiss); });
        message_box("公网IP线路失效，请重新设置后再试");
        EXPECT_FALSE(stuck) << c.how;
        ASSERT_TRUE(seen.has_value()) << c.how;
        EXPECT_EQ(seen->caption, "信息：") << c.how;
        EXPECT_EQ(seen->text, "公网IP线路失效，请重新设置后再试") << c.how;
        // The system's own button speaks Chinese too.
        EXPECT_EQ(seen->ok_caption, "确定") << c.how;
        EXPECT_TRUE(transfer_under_way()) << c.how;  // the transfer goes on after the box
        EXPECT_FALSE(open_message_box().has_value()) << c.how;
    }
}

TEST(InputGate, InputStillQueuedWhenTheTransferEndsIsDropped) {
    Window window("w", 0, 0, 200, 100);
    Button button(window, "按钮1", "获取解析", 10, 10, 90, 25);
    int clicks = 0;
    button.on_click([&] { ++clicks; });
    {
        TransferScope busy;
        button.post_user_click();  // made in the last moment, never looked at in the wait
    }
    pump_pending_input();
    EXPECT_EQ(clicks, 0);

    // Typing, and text an input method commits, are input too.
    EditBox box(window, "编辑框1", 10, 40, 90, 25);
    box.set_text("http://a/");
    {
        TransferScope busy;
        box.post_user_typing(u"线路");
    }
    pump_pending_input();
    EXPECT_EQ(box.text(), "http://a/");
    box.post_user_typing(u"线路");
    pump_pending_input();
    EXPECT_EQ(box.text(), "线路http://a/");  // taken once the wait is over (at the caret)

    button.post_user_click();
    pump_pending_input();
    EXPECT_EQ(clicks, 1);
}

// The stop button stops a wait only with a click: a press dragged off it, or a right
// click, lets the wait go on (the program would otherwise lose a check unseen). Other
// controls take no input at all then.
TEST(InputGate, OnlyAClickOnTheStopButtonStopsTheWait) {
    Window window("w", 0, 0, 200, 100);
    Button stop(window, "按钮5", "停止解析", 10, 10, 80, 25);
    Button other(window, "按钮1", "公网IP线路", 100, 10, 80, 25);
    stop.let_through_while_busy();
    int stop_clicks = 0;
    int other_clicks = 0;
    stop.on_click([&] { ++stop_clicks; });
    other.on_click([&] { ++other_clicks; });
    const struct {
        const char* what;
        Button* button;
        Control::MouseButton mouse;
        bool release_inside;
        bool stops;
    } cases[] = {
        {"dragged off", &stop, Control::MouseButton::left, false, false},
        {"right click", &stop, Control::MouseButton::right, true, false},
        {"other button", &other, Control::MouseButton::left, true, false},
        {"click", &stop, Control::MouseButton::left, true, true},
    };
    for (const auto& c : cases) {
        clear_transfer_abort();
        stop_clicks = 0;
        TransferScope busy;
        c.button->post_user_click(c.mouse, c.release_inside);
        keep_windows_painted();  // as the transfer's wait does
        EXPECT_EQ(transfer_abort_requested(), c.stops) << c.what;
        EXPECT_EQ(stop_clicks, c.stops ? 1 : 0) << c.what;
    }
    EXPECT_EQ(other_clicks, 0);
    clear_transfer_abort();
}

}  // namespace
