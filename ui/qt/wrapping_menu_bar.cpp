/*
 * Draws a row of menu and command titles that breaks into further lines when the width runs out,
 * and runs it by mouse, mnemonics and Alt as a menu bar. LayOut computes the title rectangles
 * afresh for each caller, so painting, hit tests and size hints agree without a cache. Two pieces
 * of state steer the rest: current_, the highlighted title, and open_, the menu showing below it.
 * Open sets both, and hiding the menu leads through aboutToHide to MenuHidden, which clears them
 * or returns to the keyboard mode. Event filters on the menus, on the window and, while Alt is
 * held, on the application feed the same methods.
 */
#include "ui/qt/wrapping_menu_bar.h"

#include <QtGui/QAction>
#include <QtGui/QActionEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <algorithm>

namespace {

constexpr QChar MnemonicMark = u'&';
// Beside the text of a title that has a whole line to itself and no more.
constexpr int NarrowTitleMarginPixels = 2;

struct BarMetrics {
    int panel;    // frame width around the bar
    int hMargin;  // left and right
    int vMargin;  // top and bottom
    int spacing;  // before each title
    int spaceBelow;
};

// Read from the style at each call, so a change of style needs only a new layout and a repaint.
BarMetrics MetricsOf(const QWidget* bar) {
    const QStyle* style = bar->style();
    return BarMetrics{style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar),
                      style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, bar),
                      style->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, bar),
                      style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, bar),
                      style->styleHint(QStyle::SH_MainWindow_SpaceBelowMenuBar, nullptr, bar)};
}

bool IsAltKey(int key) {
    return key == Qt::Key_Alt || key == Qt::Key_Meta;
}

// The title's mnemonic character, upper case; null without one.
QChar MnemonicOf(const QString& text) {
    // Stops one short of the end, so a lone mark at the end counts for nothing. In "A&&B&c" the
    // pair at 1 and 2 is skipped and the mark at 4 gives 'C'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != MnemonicMark) continue;
        if (text[i + 1] != MnemonicMark) return text[i + 1].toUpper();
        ++i;  // a literal ampersand
    }
    return {};
}

}  // namespace

WrappingMenuBar::WrappingMenuBar(QWidget* frame) : QWidget(frame) {
    // Without tracking, moves arrive only while a button is down, and titles would not light up
    // under the pointer.
    setMouseTracking(true);
    setBackgroundRole(QPalette::Button);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The height follows from the width through heightForWidth: a narrower bar may need more
    // lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Alt pressed and released alone reaches the window, not the bar.
    if (frame != nullptr) frame->window()->installEventFilter(this);
}

QMenu* WrappingMenuBar::AddMenu(const QString& title) {
    auto* menu = new QMenu(title, this);
    // The filter sees keys and mouse events before the menu does, and passes them to MenuKey and
    // MenuMouse while this menu is the open one.
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { MenuHidden(menu); });
    // Adding the action brings actionEvent, which grabs the title's mnemonic and asks for a new
    // layout.
    addAction(menu->menuAction());
    return menu;
}

// A title without a menu: it is triggered on the release of the mouse button, or by Enter, Space
// or its mnemonic.
QAction* WrappingMenuBar::AddCommand(const QString& text) {
    auto* action = new QAction(text, this);
    addAction(action);
    return action;
}

// ------------------------------------------------------------- geometry

QSize WrappingMenuBar::TitleContentSize(const QAction* title) const {
    // As Qt's bar measures: the text as drawn, its mnemonic underlined.
    const QString text = title->text();
    if (text.isEmpty()) return {};
    const QSize size = fontMetrics().size(Qt::TextShowMnemonic, text);
    QStyleOptionMenuItem option;
    InitStyleOption(&option, title);
    return style()->sizeFromContents(QStyle::CT_MenuBarItem, &option, size, this);
}

// A title that fails this test keeps its index in the layout but gets an empty rectangle, so it is
// neither painted nor hit.
bool WrappingMenuBar::Shown(const QAction* title) const {
    return title != nullptr && title->isVisible() && !title->isSeparator() && !title->text().isEmpty();
}

// Takes two passes: the first measures every title, since all lines share the height of the
// tallest one, and the second places them. The rectangles run parallel to actions(), index for
// index, which TitleRect, TitleAt and paintEvent rely on.
WrappingMenuBar::Layout WrappingMenuBar::LayOut(int width) const {
    const BarMetrics metrics = MetricsOf(this);
    const QList<QAction*> titles = actions();
    Layout layout;
    layout.rects.resize(static_cast<std::size_t>(titles.size()));
    std::vector<QSize> sizes;
    int itemHeight = 0;
    for (QAction* title : titles) {
        // The invalid size of a title not shown has height -1, which cannot win against the 0 that
        // itemHeight starts from.
        sizes.push_back(Shown(title) ? TitleContentSize(title) : QSize());
        itemHeight = std::max(itemHeight, sizes.back().height());
        if (Shown(title))
            layout.widestText =
                std::max(layout.widestText, fontMetrics().size(Qt::TextShowMnemonic, title->text()).width());
    }
    // Qt's bar shows a title while it ends inside the panel's frame; one
    // that would not starts the next line. A title wider than a whole line
    // gets that line to itself, its text centred on it, so that as much of
    // it shows as the frame's width allows.
    const int lineStart = metrics.panel + metrics.hMargin + metrics.spacing;
    const int lineEnd = width - metrics.panel;
    int x = lineStart;
    int line = 0;
    int oneLine = lineStart;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].isEmpty()) continue;
        const int titleWidth = sizes[i].width();
        if (layout.lines == 0) layout.lines = 1;
        // The first title of a line never wraps, or a wide one would leave an empty line above it.
        // With a line from 10 to 100, spacing 5 and three titles of 40, the first two start at 10
        // and 55; the third would run from 100 to 140, so it starts line two at 10.
        if (x > lineStart && x + titleWidth > lineEnd) {
            ++line;
            ++layout.lines;
            x = lineStart;
        }
        const int top = metrics.panel + metrics.vMargin + line * itemHeight;
        if (x + titleWidth > lineEnd) {
            const int left = metrics.panel + metrics.hMargin;
            // The rectangle starts before the item spacing to win a little room, and is at least
            // one pixel wide, so that it does not count as empty even when the bar has no width.
            layout.rects[i] = QRect(left, top, std::max(1, lineEnd - left), itemHeight);
            x = lineEnd + 1;  // the next title starts a line of its own
        } else {
            layout.rects[i] = QRect(x, top, titleWidth, itemHeight);
            x += titleWidth + metrics.spacing;
        }
        oneLine += titleWidth + metrics.spacing;
    }
    // The last title has no spacing after it. With panel 1, horizontal margin 2, spacing 4 and
    // titles of 40 and 50, the sum is 7 + 44 + 54 = 105 and the result 102. At that width the
    // second title ends at 101, exactly the line's end, and stays on the line.
    layout.oneLineWidth = oneLine - metrics.spacing + metrics.panel;
    layout.height = 2 * metrics.panel + 2 * metrics.vMargin + layout.lines * itemHeight;
    // A bar without shown titles is only its frame and margins high; the space below belongs to
    // lines that exist.
    if (layout.lines > 0) layout.height += metrics.spaceBelow;
    return layout;
}

int WrappingMenuBar::heightForWidth(int width) const {
    return LayOut(width).height;
}

QSize WrappingMenuBar::sizeHint() const {
    // At the largest width a widget can have the titles stay on one line, so the hint is the
    // unwrapped bar.
    const Layout layout = LayOut(QWIDGETSIZE_MAX);
    return QSize(layout.oneLineWidth, layout.height);
}

QSize WrappingMenuBar::minimumSizeHint() const {
    const BarMetrics metrics = MetricsOf(this);
    const Layout layout = LayOut(0);
    // Leaves the widest text its narrow margin on both sides when its title fills a line alone.
    // With panel 1, horizontal margin 3 and a text of 60 this is 69: the rectangle runs from 4 to
    // 68, 64 wide, 2 pixels beside the text on each side.
    return QSize(2 * metrics.panel + metrics.hMargin + layout.widestText + 2 * NarrowTitleMarginPixels, layout.height);
}

QRect WrappingMenuBar::TitleRect(const QAction* title) const {
    // The list holds non-const pointers, hence the cast; the title is only compared. One that is
    // not on the bar gives an empty rectangle.
    const qsizetype index = actions().indexOf(const_cast<QAction*>(title));
    if (index < 0) return {};
    return LayOut(width()).rects[static_cast<std::size_t>(index)];
}

// Disabled titles are found too, so callers check isEnabled themselves. Null means a gap, a margin
// or a point off the bar.
QAction* WrappingMenuBar::TitleAt(const QPoint& point) const {
    const QList<QAction*> titles = actions();
    const Layout layout = LayOut(width());
    for (qsizetype i = 0; i < titles.size(); ++i)
        if (layout.rects[static_cast<std::size_t>(i)].contains(point)) return titles[i];
    return nullptr;
}

int WrappingMenuBar::LineCount() const {
    return LayOut(width()).lines;
}

// The next shown, enabled title in title order, round the end.
QAction* WrappingMenuBar::Neighbour(const QAction* from, int step) const {
    const QList<QAction*> titles = actions();
    const qsizetype count = titles.size();
    const qsizetype start = titles.indexOf(const_cast<QAction*>(from));
    if (start < 0 || count == 0) return nullptr;
    for (qsizetype i = 1; i <= count; ++i) {
        // The second modulo lifts a negative remainder: from title 0 of 4 with step -1, -1 becomes
        // 3. The last round comes back to the start itself, so a lone enabled title is its own
        // neighbour.
        QAction* title = titles[((start + step * i) % count + count) % count];
        if (Shown(title) && title->isEnabled()) return title;
    }
    return nullptr;
}

QAction* WrappingMenuBar::FirstTitle() const {
    for (QAction* title : actions())
        if (Shown(title)) return title;
    return nullptr;
}

// ------------------------------------------------------------- painting

void WrappingMenuBar::InitStyleOption(QStyleOptionMenuItem* option, const QAction* title) const {
    option->initFrom(this);
    option->palette = palette();
    option->state = QStyle::State_None;
    if (isEnabled() && title->isEnabled()) {
        option->state |= QStyle::State_Enabled;
    } else {
        option->palette.setCurrentColorGroup(QPalette::Disabled);
    }
    option->fontMetrics = fontMetrics();
    if (current_ == title) {
        option->state |= QStyle::State_Selected;
        // Sunken only while a menu is open, so a style can tell a title that is merely highlighted
        // from one whose menu shows.
        if (open_ != nullptr) option->state |= QStyle::State_Sunken;
    }
    if (hasFocus() || current_ != nullptr) option->state |= QStyle::State_HasFocus;
    option->menuRect = rect();
    option->menuItemType = QStyleOptionMenuItem::Normal;
    option->checkType = QStyleOptionMenuItem::NotCheckable;
    option->text = title->text();
    option->icon = title->icon();
}

void WrappingMenuBar::paintEvent(QPaintEvent*) {
    // As Qt's bar paints: the titles, then the area around them.
    QPainter painter(this);
    // What is left after the titles and the border are taken out. The empty area is painted last
    // and clipped to it, so that it does not cover them.
    QRegion empty(rect());
    const QList<QAction*> titles = actions();
    const Layout layout = LayOut(width());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QRect box = layout.rects[static_cast<std::size_t>(i)];
        if (box.isEmpty()) continue;
        empty -= box;
        QStyleOptionMenuItem option;
        InitStyleOption(&option, titles[i]);
        option.rect = box;
        painter.setClipRect(box);
        style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, this);
    }
    if (const int panel = style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this)) {
        QRegion border;
        border += QRect(0, 0, panel, height());
        border += QRect(width() - panel, 0, panel, height());
        border += QRect(0, 0, width(), panel);
        border += QRect(0, height() - panel, width(), panel);
        painter.setClipRegion(border);
        empty -= border;
        QStyleOptionFrame frame;
        frame.rect = rect();
        frame.palette = palette();
        frame.state = QStyle::State_None;
        frame.lineWidth = panel;
        frame.midLineWidth = 0;
        style()->drawPrimitive(QStyle::PE_PanelMenuBar, &frame, &painter, this);
    }
    painter.setClipRegion(empty);
    QStyleOptionMenuItem area;
    area.palette = palette();
    area.state = QStyle::State_None;
    area.menuItemType = QStyleOptionMenuItem::EmptyArea;
    area.checkType = QStyleOptionMenuItem::NotCheckable;
    area.rect = rect();
    area.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &area, &painter, this);
}

// ------------------------------------------------------- opening menus

void WrappingMenuBar::SetCurrent(QAction* title) {
    // Mouse moves come here all the time; an unchanged title costs no repaint.
    if (current_ == title) return;
    current_ = title;
    update();
}

// Opens the title's menu, closing another one first. When the menu is already open only the choice
// of its first item remains to be done. A disabled title, or one without an enabled menu, changes
// nothing.
void WrappingMenuBar::Open(QAction* title, bool activateFirst) {
    if (title == nullptr || !title->isEnabled()) return;
    QMenu* menu = title->menu();
    if (menu == nullptr || !menu->isEnabled()) return;
    if (open_ != menu) {
        if (open_ != nullptr) {
            // CloseMenu reaches MenuHidden before it returns. The flag makes that call clear open_
            // and stop there, so that going from menu to menu neither ends the keyboard mode nor
            // moves the focus.
            switching_ = true;
            CloseMenu();
            switching_ = false;
        }
        current_ = title;
        open_ = menu;
        escaped_ = false;
        update();
        // Takes back what CloseMenu may have set on this menu the last time.
        menu->setAttribute(Qt::WA_NoMouseReplay, false);
        // Below the title, or above it where only that fits, as Qt's bar does.
        const QRect box = TitleRect(title);
        QPoint position = mapToGlobal(box.bottomLeft() + QPoint(0, 1));
        // The screen under the middle of the title decides, since a bar may span two of them; if
        // there is none at that point, the bar's own screen serves.
        const QScreen* screen = QGuiApplication::screenAt(position + QPoint(box.width() / 2, 0));
        if (screen == nullptr) screen = this->screen();
        const QRect area = screen != nullptr ? screen->geometry() : QRect();
        const int menuHeight = menu->sizeHint().height();
        const bool fitsBelow = position.y() + menuHeight <= area.bottom();
        const bool fitsAbove = position.y() - menuHeight >= area.top();
        // With the screen's bottom at 1079, a menu 200 high at y 1000 does not fit below; for a
        // title whose top is at 976 it goes to 776. Where it fits neither way it stays below.
        if (!fitsBelow && fitsAbove) position.setY(mapToGlobal(box.topLeft()).y() - menuHeight);
        menu->popup(position);
    }
    if (!activateFirst) return;
    // Some styles let the highlight rest on disabled items; under the others the first enabled one
    // is taken.
    const bool disabledToo = style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, menu) != 0;
    for (QAction* item : menu->actions()) {
        if (item->isVisible() && !item->isSeparator() && (disabledToo || item->isEnabled())) {
            menu->setActiveAction(item);
            break;
        }
    }
}

void WrappingMenuBar::CloseMenu() {
    if (QMenu* menu = open_) {
        // A click that closes the menu does not reach the window below too.
        menu->setAttribute(Qt::WA_NoMouseReplay);
        // Hiding emits aboutToHide at once, so open_ is already null when this returns.
        menu->hide();
    }
}

// Every way a menu can close ends here, whether by the bar, by Escape or by a chosen item. A menu
// that is no longer the open one is ignored.
void WrappingMenuBar::MenuHidden(QMenu* menu) {
    if (menu != open_) return;
    open_ = nullptr;
    if (switching_) return;
    if (escaped_) {
        // Escape steps back to the title, in the keyboard mode.
        escaped_ = false;
        // Does nothing when the mode is already on; after a menu opened by mouse it takes the
        // focus to the bar. The highlight is kept, unless the style has no Alt navigation.
        SetKeyboardMode(true);
        update();
        return;
    }
    SetCurrent(nullptr);
    SetKeyboardMode(false);
}

// ------------------------------------------------------------ keyboard

bool WrappingMenuBar::AltKeyNavigation() const {
    return style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, this) != 0;
}

void WrappingMenuBar::SetKeyboardMode(bool on) {
    if (on && !AltKeyNavigation()) {
        // Such a style has no keyboard mode to enter; only a highlight without an open menu is
        // dropped.
        if (open_ == nullptr) SetCurrent(nullptr);
        return;
    }
    if (on == keyboardMode_) return;
    // Set before the focus moves: giving the focus back calls focusOutEvent, which comes here
    // again and must find the mode already off.
    keyboardMode_ = on;
    if (on) {
        QWidget* focused = QApplication::focusWidget();
        // A widget inside an open popup is not remembered, since the popup will be gone when the
        // focus is to return.
        if (focused != nullptr && focused != this && focused->window() != QApplication::activePopupWidget())
            focusBefore_ = focused;
        if (current_ == nullptr) SetCurrent(FirstTitle());
        setFocus(Qt::MenuBarFocusReason);
    } else {
        if (open_ == nullptr) SetCurrent(nullptr);
        // If another widget has taken the focus meanwhile, it keeps it; only a focus still on the
        // bar is handed back.
        if (QApplication::focusWidget() == this) {
            if (focusBefore_ != nullptr) {
                focusBefore_->setFocus(Qt::MenuBarFocusReason);
            } else {
                clearFocus();
            }
        }
        focusBefore_ = nullptr;
    }
    update();
}

void WrappingMenuBar::GrabMnemonics() {
    // Runs at every change of the actions, so the old shortcuts are released first; otherwise they
    // would pile up and make the keys ambiguous.
    for (const auto& [id, title] : mnemonics_) releaseShortcut(id);
    mnemonics_.clear();
    for (QAction* title : actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
        if (!mnemonic.isEmpty()) mnemonics_.emplace_back(grabShortcut(mnemonic, Qt::WindowShortcut), title);
    }
}

void WrappingMenuBar::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (event->matches(QKeySequence::Cancel)) {
        if (keyboardMode_) {
            SetKeyboardMode(false);
            return;
        }
        event->ignore();
        return;
    }
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (current_ != nullptr) {
                // Only the highlight moves here; with a menu open, the arrows are handled by
                // MenuKey.
                if (QAction* next = Neighbour(current_, key == Qt::Key_Left ? -1 : 1)) SetCurrent(next);
                return;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Space:
            // Leaving the switch rather than returning lets the key still be tried as a mnemonic,
            // and be ignored if it is none.
            if (!AltKeyNavigation() || current_ == nullptr) break;
            if (current_->menu() != nullptr) {
                Open(current_, true);
            } else if (key != Qt::Key_Up && key != Qt::Key_Down) {
                // Kept aside because leaving the mode clears current_. The mode ends before the
                // trigger, so the command runs with the focus back where it was.
                QAction* command = current_;
                SetKeyboardMode(false);
                SetCurrent(nullptr);
                command->trigger();
            }
            return;
        default:
            break;
    }
    // A title's mnemonic without Alt, while the keyboard is on the bar.
    const bool plainOrAlt = (event->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier)) == 0;
    if (plainOrAlt && event->text().size() == 1 && open_ == nullptr) {
        const QChar wanted = event->text().at(0).toUpper();
        const QList<QAction*> titles = actions();
        // From the title after the highlighted one; from the first without one.
        const qsizetype from = titles.indexOf(current_.data());
        for (qsizetype i = 1; i <= titles.size(); ++i) {
            QAction* title = titles[(from + i) % titles.size()];
            if (Shown(title) && title->isEnabled() && MnemonicOf(title->text()) == wanted) {
                if (title->menu() != nullptr) {
                    Open(title, true);
                } else {
                    SetKeyboardMode(false);
                    title->trigger();
                }
                return;
            }
        }
    }
    event->ignore();
}

void WrappingMenuBar::focusOutEvent(QFocusEvent*) {
    // Opening a menu can take the focus from the bar; the highlight and the mode must outlast
    // that.
    if (open_ != nullptr) return;
    SetCurrent(nullptr);
    SetKeyboardMode(false);
}

// --------------------------------------------------------------- mouse

void WrappingMenuBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseDown_ = true;
    QAction* title = TitleAt(event->position().toPoint());
    if (title == nullptr || !title->isEnabled()) {
        SetCurrent(nullptr);
        SetKeyboardMode(false);
        return;
    }
    if (title == current_ && open_ != nullptr) {
        CloseMenu();
    } else if (title->menu() != nullptr) {
        Open(title, false);
    } else {
        // A command waits for the release; the press only highlights it.
        SetCurrent(title);
    }
}

void WrappingMenuBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !mouseDown_) return;
    mouseDown_ = false;
    QAction* title = TitleAt(event->position().toPoint());
    // The highlight follows the pointer while the button is down, so the command under the release
    // is the one triggered, even when the press was on another title.
    if (title != nullptr && title == current_ && title->menu() == nullptr) {
        SetKeyboardMode(false);
        SetCurrent(nullptr);
        title->trigger();
    }
}

void WrappingMenuBar::mouseMoveEvent(QMouseEvent* event) {
    // The release may have gone to another window; a move without the button shows that the press
    // is over.
    if (!(event->buttons() & Qt::LeftButton)) mouseDown_ = false;
    if (open_ != nullptr) return;  // the open menu follows the mouse (MenuMouse)
    SetCurrent(TitleAt(event->position().toPoint()));
}

void WrappingMenuBar::leaveEvent(QEvent*) {
    // A highlighted command goes dark whenever the pointer leaves. A title with a menu stays lit
    // while the bar has the focus or a menu is open.
    if ((!hasFocus() && open_ == nullptr) || (current_ != nullptr && current_->menu() == nullptr)) SetCurrent(nullptr);
}

// --------------------------------------------------- events and filters

bool WrappingMenuBar::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Shortcut: {
            const int id = static_cast<QShortcutEvent*>(event)->shortcutId();
            for (const auto& [shortcut, title] : mnemonics_) {
                if (shortcut != id || title == nullptr || !Shown(title) || !title->isEnabled()) continue;
                if (title->menu() != nullptr) {
                    Open(title, true);
                    // After Open, which has set current_; the other way round, the mode would
                    // first highlight the first title.
                    SetKeyboardMode(true);
                } else {
                    title->trigger();
                }
                return true;
            }
            // The key is used up even when its title is hidden or disabled.
            return true;
        }
        case QEvent::ShortcutOverride: {
            // Escape leaves the keyboard mode before any window shortcut,
            // and the keys pressed alone (arrows, Home, End, Space) walk
            // the bar there, not the animation.
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool alone = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
            if (keyboardMode_ && (key->matches(QKeySequence::Cancel) || alone)) {
                // An accepted override makes Qt deliver the key as an ordinary press, to
                // keyPressEvent, instead of matching it against shortcuts.
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::LayoutDirectionChange:
            // Text sizes and style metrics have changed, so the parent's layout must ask for the
            // size hints and the height again.
            updateGeometry();
            update();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void WrappingMenuBar::actionEvent(QActionEvent* event) {
    if (event->type() == QEvent::ActionRemoved && event->action() == current_) {
        // The menu is closed while its title is still known, so that MenuHidden can end the
        // keyboard mode in the usual way.
        if (open_ != nullptr && open_->menuAction() == event->action()) CloseMenu();
        current_ = nullptr;
    }
    GrabMnemonics();
    updateGeometry();
    update();
}

bool WrappingMenuBar::eventFilter(QObject* watched, QEvent* event) {
    // Only the open menu's events are the bar's to take; all others merely pass the watch for Alt.
    if (auto* menu = qobject_cast<QMenu*>(watched); menu != nullptr && menu == open_) {
        switch (event->type()) {
            case QEvent::KeyPress:
                return MenuKey(menu, static_cast<QKeyEvent*>(event));
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                return MenuMouse(menu, static_cast<QMouseEvent*>(event));
            default:
                return false;
        }
    }
    return FilterAltKey(watched, event);
}

// Alt pressed and released with nothing between toggles the keyboard mode,
// as Qt's bar does.
bool WrappingMenuBar::FilterAltKey(QObject* watched, QEvent* event) {
    if (!AltKeyNavigation()) return false;
    if (!altPressed_) {
        if (watched == window() && isVisible() && event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Alt together with Shift or Ctrl does not arm it, as those are the start of other
            // shortcuts.
            if (IsAltKey(key->key()) && key->modifiers() == Qt::AltModifier) {
                altPressed_ = true;
                // The next event may go to any object, so the whole application is watched until
                // Alt is settled.
                qApp->installEventFilter(this);
            }
        }
        return false;
    }
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsAltKey(key->key())) {
                if (event->type() == QEvent::KeyPress) return false;  // the press itself, or its repeat
                if (open_ == nullptr) SetKeyboardMode(!keyboardMode_);
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ActivationChange:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            break;
        default:
            return false;
    }
    // Anything else between the press and the release: no keyboard mode.
    altPressed_ = false;
    qApp->removeEventFilter(this);
    return false;
}

// Left and Right in an open menu go to the neighbouring title's menu,
// across lines; Escape returns to the title.
bool WrappingMenuBar::MenuKey(QMenu* menu, QKeyEvent* event) {
    // In a right-to-left layout the titles' order is mirrored, so the two arrows change places
    // before the direction is worked out.
    int key = event->key();
    if (isRightToLeft() && (key == Qt::Key_Left || key == Qt::Key_Right))
        key = key == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    QAction* active = menu->activeAction();
    // Right on such an item is left to the menu, which opens the submenu with it.
    const bool opensSubmenu = active != nullptr && active->menu() != nullptr && active->isEnabled();
    if (key == Qt::Key_Left || (key == Qt::Key_Right && !opensSubmenu)) {
        if (QAction* next = Neighbour(current_, key == Qt::Key_Left ? -1 : 1); next != nullptr && next != current_) {
            Open(next, true);
            return true;
        }
        return false;
    }
    // Only noted here; the menu closes itself on the key, and MenuHidden then reads the flag.
    if (event->matches(QKeySequence::Cancel)) escaped_ = true;
    return false;
}

// The mouse over the bar while a menu is open is the bar's, as Qt's bar
// takes it: another title's menu opens as the pointer reaches it; a click on
// the open title closes its menu.
bool WrappingMenuBar::MenuMouse(QMenu*, QMouseEvent* event) {
    // The event's own position is relative to the menu, so the way to the bar's coordinates goes
    // through the screen's.
    const QPoint point = mapFromGlobal(event->globalPosition().toPoint());
    if (!rect().contains(point)) return false;
    QAction* title = TitleAt(point);
    switch (event->type()) {
        case QEvent::MouseMove:
            if (title != nullptr && title != current_ && title->isEnabled() && title->menu() != nullptr)
                Open(title, false);
            return true;
        case QEvent::MouseButtonRelease:
            return true;  // the release of the click that opened the menu
        default:
            break;
    }
    if (event->button() != Qt::LeftButton) return true;
    // A click on the bar beside the titles, or on a disabled one, closes the menu just as one on
    // the open title does.
    if (title == current_ || title == nullptr || !title->isEnabled()) {
        CloseMenu();
    } else if (title->menu() != nullptr) {
        Open(title, false);
    } else {
        CloseMenu();
        // After CloseMenu, because MenuHidden clears the highlight. With the highlight and
        // mouseDown_ set, the coming release triggers the command as if the press had reached the
        // bar.
        SetCurrent(title);
        mouseDown_ = true;
    }
    return true;
}
