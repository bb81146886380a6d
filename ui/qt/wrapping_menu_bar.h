// A frame's menu bar that wraps its titles onto as many lines as its width
// needs. Qt's own bar hides the titles that do not fit behind an extension
// button ("»"); the fitting of the frame counts on a bar that wraps, and every
// title must stay reachable. Apart from the wrapping it looks and answers as
// Qt's bar does: a title opens its menu by a click, by its Alt mnemonic, and
// by Left and Right from its neighbour's open menu (across lines, in title
// order); Alt alone enters the keyboard mode where the style asks for it.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <vector>

class QAction;
class QKeyEvent;
class QMouseEvent;
class QStyleOptionMenuItem;

class WrappingMenuBar : public QWidget {
public:
    explicit WrappingMenuBar(QWidget* frame);

    // The titles are this widget's actions, in order.
    QMenu* AddMenu(const QString& title);
    QAction* AddCommand(const QString& text);  // a title that is a command itself

    // Where a title shows, in the bar's coordinates; empty for none.
    QRect TitleRect(const QAction* title) const;
    QAction* TitleAt(const QPoint& point) const;
    QAction* CurrentTitle() const { return current_; }  // highlighted or open
    QMenu* OpenMenu() const { return open_; }
    int LineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // As narrow as the bar can be with every title's text whole.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Layout {
        std::vector<QRect> rects;  // one per action, empty when not shown
        int lines = 0;
        int height = 0;
        int oneLineWidth = 0;
        int widestText = 0;
    };
    Layout LayOut(int width) const;
    QSize TitleContentSize(const QAction* title) const;
    void InitStyleOption(QStyleOptionMenuItem* option, const QAction* title) const;
    bool Shown(const QAction* title) const;
    QAction* Neighbour(const QAction* from, int step) const;
    QAction* FirstTitle() const;

    void SetCurrent(QAction* title);
    void Open(QAction* title, bool activateFirst);
    void CloseMenu();
    void MenuHidden(QMenu* menu);
    void SetKeyboardMode(bool on);
    void GrabMnemonics();
    bool AltKeyNavigation() const;

    bool FilterAltKey(QObject* watched, QEvent* event);
    bool MenuKey(QMenu* menu, QKeyEvent* event);
    bool MenuMouse(QMenu* menu, QMouseEvent* event);

    QPointer<QAction> current_;
    QPointer<QMenu> open_;
    QPointer<QWidget> focusBefore_;                             // where the keyboard mode returns the focus
    std::vector<std::pair<int, QPointer<QAction>>> mnemonics_;  // shortcut id, title
    bool keyboardMode_ = false;
    bool altPressed_ = false;
    bool mouseDown_ = false;
    bool switching_ = false;  // one menu closes because another opens
    bool escaped_ = false;    // the open menu closes by Escape
};
