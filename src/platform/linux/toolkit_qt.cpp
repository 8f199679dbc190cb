// The toolkit over Qt 6 Widgets. Only this file knows the widgets behind the controls.
#include "platform/toolkit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <limits>

#include "platform/events.h"
#include "platform/linux/qt_text.h"
#include "platform/transfer_abort.h"

namespace {

// The toolkit keeps LF; the program's texts use CR LF.
QString to_q_lines(const Text& gbk) {
    // CR LF pairs become LF before the GBK text is converted, so "a\r\nb" shows as two lines in
    // the widget.
    return to_q(replace_text(gbk, "\r\n", "\n"));
}

Text from_q_lines(const QString& s) {
    // Every LF coming back from the widget becomes CR LF, so a typed "a\nb" returns as "a\r\nb".
    Text text = from_q(s);
    return replace_text(text, "\n", "\r\n");
}

ModalHook& modal_hook() {
    // A function-local static, so the hook exists on first use; while it is empty, run_modal falls
    // back to exec().
    static ModalHook hook;
    return hook;
}

// Every Window is one of these dialogs. is_main marks the one whose close ends the event loop.
// radio_group is made by the first RadioButton placed on the window and is then shared by all of
// them.
class WindowWidget : public QDialog {
  public:
    bool is_main = false;
    QButtonGroup* radio_group = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Escape closes dialogs, but the main window closes only by its close box.
        if (is_main && event->key() == Qt::Key_Escape) {
            return;
        }
        QDialog::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        // isAccepted is read after the base handler has run, so the loop ends only for a close
        // that stayed accepted.
        QDialog::closeEvent(event);
        // The loop ends with this window, not with the last one shown: hidden in the tray,
        // the last one may be a message box.
        if (is_main && event->isAccepted()) {
            QCoreApplication::exit(0);
        }
    }
};

template <typename W>
W* widget_of(void* p) {
    // An unchecked cast of the stored pointer: the caller must name the widget type the control
    // was created with.
    return static_cast<W*>(p);
}

WindowWidget* window_widget(Window& window) {
    return static_cast<WindowWidget*>(window.native());
}

template <typename W>
W* place(Window& window, W* widget, int x, int y, int width, int height) {
    // Parenting to the window's dialog makes the dialog delete the widget along with itself. The
    // geometry is in the dialog's client coordinates.
    widget->setParent(window_widget(window));
    widget->setGeometry(x, y, width, height);
    widget->show();
    return widget;
}

}  // namespace

struct Window::Impl {
    WindowWidget* widget = nullptr;
    std::vector<Control*> controls;
};

Window::Window(const Text& caption, int x, int y, int width, int height)
    : impl_(std::make_unique<Impl>()) {
    impl_->widget = new WindowWidget();
    impl_->widget->setWindowTitle(to_q(caption));
    impl_->widget->move(x, y);
    // The size passed in includes the frame. kFrameWidth and kFrameHeight are taken off, so the
    // fixed size is the client area alone.
    impl_->widget->setFixedSize(width - kFrameWidth, height - kFrameHeight);
}

Window::~Window() {
    // Deleting the dialog also deletes every widget that place parented to it.
    delete impl_->widget;
}

Text Window::caption() const {
    return from_q(impl_->widget->windowTitle());
}

void Window::show_as_main() {
    show_as_main(MainWindowStart::shown);
}

void Window::show_as_main(MainWindowStart start) {
    impl_->widget->is_main = true;
    impl_->widget->setModal(false);
    // With quit-on-last-window-closed off, the only thing that ends the loop is closeEvent of this
    // window.
    QApplication::setQuitOnLastWindowClosed(false);
    switch (start) {
        case MainWindowStart::shown:
            impl_->widget->show();
            break;
        case MainWindowStart::minimized:
            impl_->widget->showMinimized();
            break;
        // The dialog exists but is not made visible here.
        case MainWindowStart::hidden:
            break;
    }
}

void Window::run_modal() {
    if (modal_hook()) {
        // A set hook replaces the modal loop entirely: exec() does not run, and the call returns
        // when the hook does.
        modal_hook()(*this);
        return;
    }
    impl_->widget->setWindowModality(Qt::ApplicationModal);
    // exec() runs a nested event loop and returns only once the dialog closes.
    impl_->widget->exec();
}

void Window::close() {
    impl_->widget->close();
}

bool Window::is_visible() const {
    return impl_->widget->isVisible();
}

void Window::client_size(int& width, int& height) const {
    width = impl_->widget->width();
    height = impl_->widget->height();
}

void* Window::native() const {
    return impl_->widget;
}

Control* Window::control(const Text& name) const {
    // This is a linear search in the order the controls were added. If names repeat, the first
    // match wins; if there is no match, the result is nullptr.
    for (Control* c : impl_->controls) {
        if (c->name() == name) {
            return c;
        }
    }
    return nullptr;
}

const std::vector<Control*>& Window::controls() const {
    return impl_->controls;
}

void Window::add_control(Control* control) {
    impl_->controls.push_back(control);
}

void Window::remove_control(Control* control) {
    // std::erase removes every occurrence of the pointer, not only the first.
    std::erase(impl_->controls, control);
}

Control::Control(Window& window, const Text& name, void* widget)
    : window_(&window), name_(name), widget_(widget) {
    // The constructor registers the control and the destructor unregisters it, so the window's
    // list holds only live controls. The window must therefore outlive its controls.
    window.add_control(this);
}

Control::~Control() {
    window_->remove_control(this);
}

void set_modal_hook(ModalHook hook) {
    modal_hook() = std::move(hook);
}

void Control::let_through_while_busy() {
    let_input_through_while_busy(widget_);
}

void Control::post_user_click(MouseButton button, bool release_inside) {
    auto* widget = widget_of<QWidget>(widget_);
    // Any button other than left is posted as the right button.
    const Qt::MouseButton pressed = button == MouseButton::left ? Qt::LeftButton : Qt::RightButton;
    // The press always lands at the centre. A release at (-20, -20) falls outside the widget, and
    // Qt's buttons do not count such a release as a click.
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF off(-20, -20);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const bool press = type == QEvent::MouseButtonPress;
        const QPointF at = press || release_inside ? centre : off;
        // The press reports the button as held; the release reports no buttons held, as after a
        // real release. Posted events take effect only when the event loop next runs.
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, at, widget->mapToGlobal(at), pressed,
                                    press ? pressed : Qt::NoButton, Qt::NoModifier));
    }
}

void Control::post_user_typing(const WideText& typed) {
    // The text arrives as an input-method commit, which edit widgets insert at the cursor as if
    // typed. WideText is read as UTF-16 code units.
    auto* event = new QInputMethodEvent;
    event->setCommitString(QString::fromUtf16(typed.data(), static_cast<qsizetype>(typed.size())));
    QCoreApplication::postEvent(widget_of<QWidget>(widget_), event);
}

bool Control::is_enabled() const {
    return widget_of<QWidget>(widget_)->isEnabled();
}

void Control::set_enabled(bool enabled) {
    widget_of<QWidget>(widget_)->setEnabled(enabled);
}

void Control::geometry(int& x, int& y, int& width, int& height) const {
    // The position is relative to the owning window's client area.
    QRect r = widget_of<QWidget>(widget_)->geometry();
    x = r.x();
    y = r.y();
    width = r.width();
    height = r.height();
}

namespace {

// The columns a text's ink visibly covers when drawn from x = 0 (lines one below the
// other): from `first`, `count` columns. Antialiasing fainter than an eighth of a
// pixel's cover cannot be seen, so a box that cuts only it cuts nothing.
struct Ink {
    int first = 0;
    int count = 0;
};

// Each line is drawn into its own image, padded by one line height on both sides so ink that
// overhangs the advance is not clipped. Columns are then shifted back by pad. For example, with
// pad 16, ink in image columns 17 to 60 gives first 1 and last 44, so the result is Ink{1, 44}.
Ink visible_ink(const QFont& font, const QString& text) {
    // 32 of 255 alpha is about an eighth of full coverage.
    constexpr int kVisibleAlpha = 32;
    const QFontMetrics metrics(font);
    const int pad = metrics.height();
    int first = std::numeric_limits<int>::max();
    int last = std::numeric_limits<int>::min();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QImage image(metrics.horizontalAdvance(line) + 2 * pad, metrics.height(),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(pad, metrics.ascent(), line);
        painter.end();
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(row[x]) >= kVisibleAlpha) {
                    // Columns are merged over all lines: the result spans the leftmost and
                    // rightmost ink found in any line.
                    first = std::min(first, x - pad);
                    last = std::max(last, x - pad);
                }
            }
        }
    }
    // If no pixel reaches the threshold, first stays at INT_MAX and last stays below it, so an
    // empty or blank text gives Ink{0, 0}.
    return last < first ? Ink() : Ink{first, last - first + 1};
}

}  // namespace

// This is the visible caption's box in the widget's own coordinates, computed per widget kind. Any
// widget that is not a radio button, push button or label gets a default TextExtent.
TextExtent Control::text_extent() const {
    auto* widget = widget_of<QWidget>(widget_);
    const QFontMetrics metrics = widget->fontMetrics();
    const QStyle* style = widget->style();
    TextExtent extent;
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        const Ink ink = visible_ink(widget->font(), radio->text());
        // The caption starts after the indicator and its spacing, plus where the ink itself
        // begins. For example, indicator 16, spacing 4 and ink first 1 give x = 21.
        extent.x = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
                   style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) +
                   ink.first;
        extent.width = ink.count;
        extent.height =
            std::max(metrics.height(), style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // The caption is centred inside the bevel and the room the style keeps around it.
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) / 2;
        // For example, ink 40 wide, frame 2 and margin 6 / 2 = 3 give width 40 + 2 * (2 + 3) = 50.
        // On an 80-wide button, x is then (80 - 50) / 2 = 15.
        extent.width = visible_ink(widget->font(), button->text()).count + 2 * (frame + margin);
        extent.x = (widget->width() - extent.width) / 2;
        extent.height = metrics.height() + 2 * frame;
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        const Ink ink = visible_ink(widget->font(), label->text());
        extent.x = ink.first;
        extent.width = ink.count;
        // Height counts lines, not font height, because LineLabel spaces its lines kLinePixels
        // apart. Two newlines give three lines, so 3 * kLinePixels.
        extent.height = static_cast<int>(label->text().count(QLatin1Char('\n')) + 1) * kLinePixels;
    }
    return extent;
}

Button::Button(Window& window, const Text& name, const Text& caption, int x, int y, int width,
               int height)
    : Control(window, name, place(window, new QPushButton(to_q(caption)), x, y, width, height)) {
    // Without auto-default, a button does not become the dialog's default, the one Enter presses,
    // just by taking focus.
    widget_of<QPushButton>(widget_)->setAutoDefault(false);
}

Text Button::caption() const {
    return from_q(widget_of<QPushButton>(widget_)->text());
}

void Button::on_click(std::function<void()> handler) {
    // Each call adds another connection and earlier handlers stay connected, so all of them run on
    // a click, in the order they were connected.
    QObject::connect(widget_of<QPushButton>(widget_), &QPushButton::clicked,
                     [handler = std::move(handler)]() { handler(); });
}

void Button::click() {
    // QAbstractButton::click emits clicked before returning, so the handlers run inside this call.
    // On a disabled button it does nothing.
    widget_of<QPushButton>(widget_)->click();
}

RadioButton::RadioButton(Window& window, const Text& name, const Text& caption, int x, int y,
                         int width, int height)
    : Control(window, name, place(window, new QRadioButton(to_q(caption)), x, y, width, height)) {
    WindowWidget* owner = window_widget(window);
    // One exclusive group per window, owned by the dialog, holds all the window's radio buttons,
    // so they exclude one another wherever they are placed.
    if (owner->radio_group == nullptr) {
        owner->radio_group = new QButtonGroup(owner);
        owner->radio_group->setExclusive(true);
    }
    owner->radio_group->addButton(widget_of<QRadioButton>(widget_));
}

Text RadioButton::caption() const {
    return from_q(widget_of<QRadioButton>(widget_)->text());
}

bool RadioButton::is_selected() const {
    return widget_of<QRadioButton>(widget_)->isChecked();
}

void RadioButton::set_selected(bool selected) {
    QRadioButton* radio = widget_of<QRadioButton>(widget_);
    QButtonGroup* group = radio->group();
    if (!selected && group != nullptr && radio->isChecked()) {
        // An exclusive group never unchecks its last button by itself.
        group->setExclusive(false);
        radio->setChecked(false);
        // Exclusivity is restored at once, leaving the group with no button checked.
        group->setExclusive(true);
        return;
    }
    // Checking a button in the exclusive group unchecks whichever other button was checked.
    radio->setChecked(selected);
}

void RadioButton::on_click(std::function<void()> handler) {
    QObject::connect(widget_of<QRadioButton>(widget_), &QRadioButton::clicked,
                     [handler = std::move(handler)]() { handler(); });
}

void RadioButton::click() {
    widget_of<QRadioButton>(widget_)->click();
}

namespace {

// A label whose lines are kLinePixels apart, as the layouts expect, rather than the CJK
// font's own taller line spacing; each line is centred in its 16 pixels.
class LineLabel : public QLabel {
  public:
    // Plain text, so characters that look like markup are shown as they are.
    LineLabel() { setTextFormat(Qt::PlainText); }

  protected:
    // Only left alignment and line breaks are honoured. The nth line's box starts at n *
    // kLinePixels, and lines below the widget's height are clipped.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        QRect line_box(0, 0, width(), kLinePixels);
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            style()->drawItemText(&painter, line_box, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                                  isEnabled(), line, foregroundRole());
            line_box.translate(0, kLinePixels);
        }
    }
};

}  // namespace

Label::Label(Window& window, const Text& name, const Text& text, int x, int y, int width,
             int height)
    : Control(window, name, place(window, new LineLabel(), x, y, width, height)) {
    // Going through set_text converts the initial text's CR LF pairs as well.
    set_text(text);
}

Text Label::text() const {
    return from_q_lines(widget_of<QLabel>(widget_)->text());
}

void Label::set_text(const Text& text) {
    widget_of<QLabel>(widget_)->setText(to_q_lines(text));
}

namespace {

QWidget* make_edit_box(const EditBoxStyle& style) {
    // The single-line box honours only read_only; every other style field applies only to the
    // multi-line box.
    if (!style.multi_line) {
        QLineEdit* line = new QLineEdit();
        line->setReadOnly(style.read_only);
        return line;
    }
    QPlainTextEdit* box = new QPlainTextEdit();
    box->setReadOnly(style.read_only);
    box->setLineWrapMode(style.wrap_lines ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    box->setVerticalScrollBarPolicy(style.vertical_scroll_bar ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (style.max_lines > 0) {
        // Once the document has more blocks than this, the oldest are dropped from the top. A
        // value of 0 or less leaves the count unlimited.
        box->setMaximumBlockCount(style.max_lines);
    }
    if (style.custom_colours) {
        QPalette palette = box->palette();
        QColor text(style.text_colour.red, style.text_colour.green, style.text_colour.blue);
        QColor base(style.background.red, style.background.green, style.background.blue);
        // Setting the colours in all three groups keeps them when the window is inactive and when
        // the box is disabled.
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Text, text);
            palette.setColor(group, QPalette::Base, base);
        }
        box->setPalette(palette);
    }
    return box;
}

}  // namespace

EditBox::EditBox(Window& window, const Text& name, int x, int y, int width, int height,
                 const EditBoxStyle& style)
    : Control(window, name, place(window, make_edit_box(style), x, y, width, height)) {}

bool EditBox::text_is_gbk() const {
    QWidget* w = widget_of<QWidget>(widget_);
    // The static_cast relies on make_edit_box creating only these two widget types.
    const QString shown = qobject_cast<QLineEdit*>(w) != nullptr
                              ? static_cast<QLineEdit*>(w)->text()
                              : static_cast<QPlainTextEdit*>(w)->toPlainText();
    // True only if converting to GBK and back yields the same QString, that is, nothing was lost
    // or changed on the way.
    return to_q(from_q(shown)) == shown;
}

Text EditBox::text() const {
    QWidget* w = widget_of<QWidget>(widget_);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // A QLineEdit holds a single line, so no line-ending conversion is needed here.
        return from_q(line->text());
    }
    return from_q_lines(static_cast<QPlainTextEdit*>(w)->toPlainText());
}

void EditBox::set_text(const Text& text) {
    QWidget* w = widget_of<QWidget>(widget_);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(to_q(text));
        line->setCursorPosition(0);  // a long URL shows its beginning
        return;
    }
    static_cast<QPlainTextEdit*>(w)->setPlainText(to_q_lines(text));
}

void EditBox::append(const Text& text) {
    QWidget* w = widget_of<QWidget>(widget_);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // The cursor goes to the end without selecting, so insert appends rather than replacing a
        // selection.
        line->end(false);
        line->insert(to_q(text));
        return;
    }
    QPlainTextEdit* box = static_cast<QPlainTextEdit*>(w);
    QTextCursor cursor = box->textCursor();
    // insertPlainText writes at the cursor, which the user may have moved, so the cursor is put at
    // the end first. With max_lines set, the oldest lines may be dropped after the insert.
    cursor.movePosition(QTextCursor::End);
    box->setTextCursor(cursor);
    box->insertPlainText(to_q_lines(text));
    // This scrolls so the newly appended text is in view.
    box->ensureCursorVisible();
}

int EditBox::line_count() const {
    QWidget* w = widget_of<QWidget>(widget_);
    if (qobject_cast<QLineEdit*>(w) != nullptr) {
        return 1;
    }
    // This counts paragraphs, not wrapped rows. An empty document still counts as 1.
    return static_cast<QPlainTextEdit*>(w)->document()->blockCount();
}

int EditBox::max_lines() const {
    auto* box = qobject_cast<QPlainTextEdit*>(widget_of<QWidget>(widget_));
    // Returns 0 both for a single-line box and for a multi-line box without a limit.
    return box == nullptr ? 0 : box->maximumBlockCount();
}

namespace {

// The text margin QStyledItemDelegate keeps on either side of a cell's text.
int cell_margin(const QWidget* view) {
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// Rows one line high, as the layouts expect; a cell whose text is cut short shows the
// whole text in a tip (a RecordId is wider than its column).
class LineRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width comes from the base delegate; only the height is forced.
        size.setHeight(kLinePixels);
        return size;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event == nullptr || event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        const QString text = index.data(Qt::DisplayRole).toString();
        // For example, a 120-pixel text with a margin of 4 needs 128 pixels. In a 100-pixel cell
        // it shows the tip; in a 130-pixel cell it hides any tip.
        const int needed = option.fontMetrics.horizontalAdvance(text) + 2 * cell_margin(view);
        if (needed > option.rect.width()) {
            QToolTip::showText(event->globalPos(), text, view, option.rect);
        } else {
            QToolTip::hideText();
        }
        // Returning true marks the event handled, so the view adds no tooltip of its own.
        return true;
    }
};

int first_row_height(QAbstractItemView* view) {
    const QModelIndex first = view->model()->index(0, 0);
    // Returns 0 for an empty view. Since uniform sizes are switched on for both views, the first
    // row's height holds for every row.
    return first.isValid() ? view->visualRect(first).height() : 0;
}

}  // namespace

ListBox::ListBox(Window& window, const Text& name, int x, int y, int width, int height)
    : Control(window, name, place(window, new QListWidget(), x, y, width, height)) {
    auto* list = widget_of<QListWidget>(widget_);
    list->setItemDelegate(new LineRowDelegate(list));
    // All rows take the size of the first row, which row_height relies on.
    list->setUniformItemSizes(true);
}

void ListBox::clear() {
    widget_of<QListWidget>(widget_)->clear();
}

void ListBox::add(const Text& item) {
    widget_of<QListWidget>(widget_)->addItem(to_q(item));
}

int ListBox::count() const {
    return widget_of<QListWidget>(widget_)->count();
}

Text ListBox::item(int index) const {
    QListWidgetItem* it = widget_of<QListWidget>(widget_)->item(index);
    return it == nullptr ? Text() : from_q(it->text());
}

void ListBox::select(int index) {
    widget_of<QListWidget>(widget_)->setCurrentRow(index);
}

Text ListBox::selected_text() const {
    QList<QListWidgetItem*> selected = widget_of<QListWidget>(widget_)->selectedItems();
    return selected.isEmpty() ? Text() : from_q(selected.first()->text());
}

int ListBox::row_height() const {
    return first_row_height(widget_of<QListWidget>(widget_));
}

ListView::ListView(Window& window, const Text& name, int x, int y, int width, int height)
    : Control(window, name, place(window, new QTreeWidget(), x, y, width, height)) {
    QTreeWidget* tree = widget_of<QTreeWidget>(widget_);
    // Hiding the root decoration drops the expand indentation, so the tree reads as a flat table.
    // It starts with no columns; add_column appends them.
    tree->setRootIsDecorated(false);
    tree->setColumnCount(0);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setUniformRowHeights(true);
    tree->setItemDelegate(new LineRowDelegate(tree));
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView* header = tree->header();
    // Columns keep the widths add_column sets: the last column is not stretched, and the user may
    // resize columns but not reorder them.
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsMovable(false);
}

void ListView::add_column(const Text& title, int width) {
    QTreeWidget* tree = widget_of<QTreeWidget>(widget_);
    // The new column's index is the old count, so the third call adds column 2.
    int column = tree->columnCount();
    tree->setColumnCount(column + 1);
    QTreeWidgetItem* header = tree->headerItem();
    header->setText(column, to_q(title));
    tree->setColumnWidth(column, width);
}

int ListView::column_count() const {
    return widget_of<QTreeWidget>(widget_)->columnCount();
}

Text ListView::column_title(int column) const {
    return from_q(widget_of<QTreeWidget>(widget_)->headerItem()->text(column));
}

int ListView::column_width(int column) const {
    return widget_of<QTreeWidget>(widget_)->columnWidth(column);
}

int ListView::column_title_extent(int column) const {
    QTreeWidget* tree = widget_of<QTreeWidget>(widget_);
    const QHeaderView* header = tree->header();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const Ink ink = visible_ink(header->font(), tree->headerItem()->text(column));
    // This is the right edge of the visible ink plus the header margin on both sides. For example,
    // ink from 1 and 50 wide with margin 4 gives 1 + 50 + 8 = 59.
    return ink.first + ink.count + 2 * margin;
}

int ListView::cell_extent(const Text& text) const {
    QTreeWidget* tree = widget_of<QTreeWidget>(widget_);
    const Ink ink = visible_ink(tree->font(), to_q(text));
    // Computed the same way as a title, but with the tree's font and the delegate's cell margin.
    return ink.first + ink.count + 2 * cell_margin(tree);
}

int ListView::row_height() const {
    return first_row_height(widget_of<QTreeWidget>(widget_));
}

void ListView::clear_rows() {
    widget_of<QTreeWidget>(widget_)->clear();
}

int ListView::add_row() {
    QTreeWidget* tree = widget_of<QTreeWidget>(widget_);
    // The tree takes ownership of the item and appends it as the last top-level row, so its index
    // is the new count minus one: 0 for the first row.
    new QTreeWidgetItem(tree);
    return tree->topLevelItemCount() - 1;
}

int ListView::row_count() const {
    return widget_of<QTreeWidget>(widget_)->topLevelItemCount();
}

void ListView::set_cell(int row, int column, const Text& text) {
    QTreeWidgetItem* item = widget_of<QTreeWidget>(widget_)->topLevelItem(row);
    // A row out of range is ignored without notice.
    if (item != nullptr) {
        item->setText(column, to_q(text));
    }
}

Text ListView::cell(int row, int column) const {
    QTreeWidgetItem* item = widget_of<QTreeWidget>(widget_)->topLevelItem(row);
    return item == nullptr ? Text() : from_q(item->text(column));
}

void ListView::select_row(int row) {
    QTreeWidget* tree = widget_of<QTreeWidget>(widget_);
    // The old selection is cleared first, so a row out of range leaves no row selected.
    tree->clearSelection();
    QTreeWidgetItem* item = tree->topLevelItem(row);
    if (item != nullptr) {
        tree->setCurrentItem(item);
        item->setSelected(true);
    }
}

int ListView::selected_row() const {
    QTreeWidget* tree = widget_of<QTreeWidget>(widget_);
    QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // Returns -1 when no row is selected.
    return selected.isEmpty() ? -1 : tree->indexOfTopLevelItem(selected.first());
}
