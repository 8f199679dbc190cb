// The window and control toolkit the program's windows are made of: windows,
// buttons, radio buttons, labels, edit boxes, list boxes, list views and timers, and
// the program's icon in the system tray, with GBK text at the boundary and positions
// and sizes in pixels.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/text.h"
#include "platform/codepage.h"
#include "platform/event_loop.h"

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

class Control;

// How the main window first appears.
enum class MainWindowStart {
    shown,
    minimized,
    hidden,  // not shown until show_normal (kept in the tray)
};

// The text metrics of the windows on every backend: those of the 9-point CJK UI font
// (at 96 dpi) the layouts were drawn with. A Chinese character is 12 pixels wide and
// high; lines of a list or a multi-line label are 16 pixels apart.
constexpr int kFontPixelSize = 12;
constexpr int kLinePixels = 16;

// The outer sizes of the layouts include the frame they were drawn in: 4-pixel sizing
// borders and a 19-pixel caption. The client area is the outer size less this frame,
// whatever frame the desktop draws around it.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 27;

// The part of a control its text takes, in the control's pixels from its left edge:
// from x, width pixels (the ink, with a button's bevel around it), and height pixels
// from the top. Width 0 for a control without text. Blank advance after the last glyph
// (a full-width colon's right half) is not counted: nothing there can be cut.
struct TextExtent {
    int x = 0;
    int width = 0;
    int height = 0;
};


class Window {
  public:
    // `width` and `height` are the outer size, frame and caption included.
    Window(const Text& caption, int x, int y, int width, int height);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Text caption() const;
    // Shows the window as the program's main window; closing it ends run_main_loop,
    // even while it is hidden.
    void show_as_main();
    void show_as_main(MainWindowStart start);
    // Shows the window modally and returns when it is closed.
    void run_modal();
    void close();
    bool is_visible() const;
    // Takes the window off the screen without closing it (into the tray).
    void hide();
    // Shows the window, restored when it was minimized, in front of the others.
    void show_normal();
    void minimize();
    bool is_minimized() const;
    // Runs `handler` from the message loop once the window has been minimized (by the
    // user or by minimize()); a later call replaces it, an empty one removes it.
    void on_minimize(std::function<void()> handler);
    // The client area: the designed outer size less the frame.
    void client_size(int& width, int& height) const;

    void* native() const;  // the toolkit's widget, for the controls below

    // The window's control of that name (as the window forms name them), or null.
    Control* control(const Text& name) const;
    // Every control, in the order they were made (later ones lie on top).
    const std::vector<Control*>& controls() const;
    void add_control(Control* control);
    void remove_control(Control* control);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Tests replace the modal loop: the hook receives the window instead of it running.
using ModalHook = std::function<void(Window& window)>;
void set_modal_hook(ModalHook hook);

// A control belongs to one window and must not outlive it.
class Control {
  public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    Text name() const { return name_; }
    bool is_enabled() const;
    void set_enabled(bool enabled);
    void geometry(int& x, int& y, int& width, int& height) const;
    // The room the caption or label text takes with the windows' font, the button's
    // bevel or the radio button's circle included.
    TextExtent text_extent() const;
    // Clicks on this control still act while a network transfer is under way, and abort
    // it (the stop button); every other input is dropped then.
    void let_through_while_busy();
    // Posts a click as the user makes one (press at the centre, then release there or,
    // `release_inside` false, dragged off the control), so that it meets the same input
    // handling; tests use it.
    enum class MouseButton { left, right };
    void post_user_click(MouseButton button = MouseButton::left, bool release_inside = true);
    // Posts text as the keyboard or an input method delivers it (UTF-16: what the user
    // types need not fit GBK), to the same input handling; tests use it.
    void post_user_typing(const WideText& typed);

  protected:
    Control(Window& window, const Text& name, void* widget);
    Window* window_;
    Text name_;
    void* widget_;  // owned by the window
};

class Button : public Control {
  public:
    Button(Window& window, const Text& name, const Text& caption, int x, int y, int width,
           int height);
    Text caption() const;
    void on_click(std::function<void()> handler);
    void click();
};

// All radio buttons of one window form one group.
class RadioButton : public Control {
  public:
    RadioButton(Window& window, const Text& name, const Text& caption, int x, int y, int width,
                int height);
    Text caption() const;
    bool is_selected() const;
    void set_selected(bool selected);
    void on_click(std::function<void()> handler);
    void click();
};

class Label : public Control {
  public:
    Label(Window& window, const Text& name, const Text& text, int x, int y, int width, int height);
    Text text() const;
    void set_text(const Text& text);
};

struct EditBoxStyle {
    bool multi_line = false;
    bool read_only = false;
    bool wrap_lines = false;
    bool vertical_scroll_bar = false;
    bool custom_colours = false;
    Colour text_colour;
    Colour background;
    int max_lines = 0;  // multi-line only: oldest lines are dropped beyond this; 0: no limit
};

class EditBox : public Control {
  public:
    EditBox(Window& window, const Text& name, int x, int y, int width, int height,
            const EditBoxStyle& style = EditBoxStyle());
    // Line ends read back as CR LF.
    Text text() const;
    // False when the box holds characters GBK cannot hold, which text() gives as "?"
    // (Hangul, emoji, a pasted no-break space).
    bool text_is_gbk() const;
    void set_text(const Text& text);
    // Puts the caret at the end, inserts the text there and scrolls it into view.
    void append(const Text& text);
    int line_count() const;
    int max_lines() const;  // 0: no limit
};

class ListBox : public Control {
  public:
    ListBox(Window& window, const Text& name, int x, int y, int width, int height);
    void clear();
    void add(const Text& item);
    int count() const;
    Text item(int index) const;  // 0-based
    void select(int index);      // -1: none
    Text selected_text() const;  // empty when nothing is selected
    int row_height() const;
};

// The user widens a column by dragging the edge of its title, and sees a cell's whole
// text in a tip when it does not fit its column.
class ListView : public Control {
  public:
    ListView(Window& window, const Text& name, int x, int y, int width, int height);
    void add_column(const Text& title, int width);
    int column_count() const;
    Text column_title(int column) const;
    int column_width(int column) const;
    // The width the column's title needs in the header, its margins included.
    int column_title_extent(int column) const;
    // The width a cell's text needs in its column, its margins included.
    int cell_extent(const Text& text) const;
    int row_height() const;
    void clear_rows();
    int add_row();  // returns the new row's 0-based index
    int row_count() const;
    void set_cell(int row, int column, const Text& text);
    Text cell(int row, int column) const;
    void select_row(int row);  // -1: none
    int selected_row() const;  // -1 when none
};

// The program's icon in the system tray (the notification area) while it runs: a
// tooltip, a left click, a menu and notifications. Where the desktop has no tray nothing
// is shown, yet the object keeps its texts and runs its actions, so that tests act on it
// as a user would. Like other input, the click and the menu items are dropped while a
// network transfer is under way, but for items let through.
class TrayIcon {
  public:
    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // True while the desktop shows the icon (a tray may also appear later).
    bool is_shown() const;
    // One line.
    void set_tooltip(const Text& text);
    Text tooltip() const;
    // A left click on the icon.
    void on_click(std::function<void()> handler);

    // Items are numbered from 0 in the order they are added; separators take no number.
    int add_menu_item(const Text& caption, std::function<void()> handler);
    // An item with a check mark, which only the program sets (its handler, typically).
    int add_check_item(const Text& caption, std::function<void()> handler);
    void add_menu_separator();
    int menu_item_count() const;
    Text menu_item_caption(int item) const;
    bool is_checked(int item) const;
    void set_checked(int item, bool checked);
    void let_item_through_while_busy(int item);
    // Runs each time the menu is about to open, to bring its check marks up to date.
    void on_menu_opening(std::function<void()> handler);

    // A message beside the icon (a balloon) that goes away by itself.
    void notify(const Text& title, const Text& text);
    // The text of the last notification; empty when there was none.
    Text last_notification() const;

    // As the user: a left click on the icon; opening the menu (and leaving it without a
    // choice, or choosing an item).
    void user_click();
    void user_open_menu();
    void user_choose(int item);

    // Tests pretend the desktop has a tray (true) or none (false); empty asks the desktop.
    static void set_shown_for_testing(std::optional<bool> shown);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
