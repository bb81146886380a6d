// What stands behind the layer's handles in the Qt face, and the widgets that
// turn Qt's events into the layer's messages. Internal to ui/qt.
#pragma once

#include <QtCore/QEvent>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/background.h"
#include "ui/qt/qt_window_system.h"

class QAction;
class QIcon;
class QButtonGroup;
class WrappingMenuBar;

enum class QtWindowKind { Frame, Client, Menu, Dialog, FileDialog, Progress };

struct WindowObject {
    QtWindowKind kind = QtWindowKind::Client;
    bool alive = true;
    PFNWP procedure = nullptr;
    QPointer<QWidget> widget;  // frame, client, dialog; the menu bar for a menu

    // A frame's parts, and the frame of a client or menu.
    WindowObject* frame = nullptr;
    WindowObject* client = nullptr;
    WindowObject* menu = nullptr;

    // A menu bar's items by command identifier.
    std::vector<std::pair<int, QPointer<QAction>>> items;

    // Dialogs: controls by identifier, the dismissal, creation data.
    ULONG dialogId = 0;
    std::vector<std::pair<ULONG, QPointer<QWidget>>> controls;
    bool dismissed = false;
    ULONG result = DID_ERROR;
    void* createParams = nullptr;
    FILEDLG* fileDialog = nullptr;
    std::vector<QString> typeNames;  // a file dialog's type box, entry by entry
};

struct AnchorBlock {};
struct MessageQueue {};

struct DeviceContext {
    WindowObject* window;
};

struct PresentationSpace {
    WindowObject* window;
};

// Posted messages travel through Qt's event queue to this object.
class MessagePump : public QObject {
public:
    explicit MessagePump(QtWindowSystem* face) : face_(face) {}
    bool event(QEvent* event) override;
    static QEvent::Type EventType();

private:
    QtWindowSystem* face_;
};

class TimerHost : public QObject {
public:
    explicit TimerHost(QtWindowSystem* face) : face_(face) {}

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QtWindowSystem* face_;
};

class ClientWidget;

// The main window's frame: title bar, menu bar on top, client below, a fixed
// size that only WinSetWindowPos changes.
class FrameWidget : public QWidget {
public:
    FrameWidget(QtWindowSystem* face, WindowObject* object, Qt::WindowFlags flags);
    void Detach() { object_ = nullptr; }
    void SetParts(WrappingMenuBar* menuBar, ClientWidget* client);
    void SetInnerSize(QSize size);
    WrappingMenuBar* menuBar() const { return menuBar_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int MenuHeight(int width) const;
    int TitleBarWidth() const;
    void LayOut();
    QtWindowSystem* face_;
    WindowObject* object_;
    WrappingMenuBar* menuBar_ = nullptr;
    ClientWidget* client_ = nullptr;
};

// The client: shows the kept presentation space. A paint that the window
// system asks for (expose, resize, invalidation) becomes WM_PAINT, whose
// drawing lands in the surface and is shown by the same paint; a drawing
// outside WM_PAINT is shown at once by a repaint of its rectangle.
class ClientWidget : public QWidget {
public:
    ClientWidget(QtWindowSystem* face, WindowObject* object, QWidget* parent);
    void Detach() { object_ = nullptr; }

    // The surface at the client's device size; reallocated (and painted
    // with the last background it showed) only when that size changes. Null
    // while the client has no area.
    QImage* EnsureSurface();
    // Paints the whole surface with the background when it shows another
    // one where no picture covers it; true when it did.
    bool ShowBackground(const BackgroundFill& fill);
    // Paints the whole surface with the background.
    void Erase(const BackgroundFill& fill);
    const QImage& surface() const { return surface_; }
    bool inPaintMessage() const { return inPaintMessage_; }
    // Shows a device rectangle of the surface now (outside WM_PAINT).
    void Present(const QRect& deviceRect);
    QRect paintRect() const { return paintRect_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QtWindowSystem* face_;
    WindowObject* object_;
    QImage surface_;
    BackgroundFill shownBackground_{UncoveredWhite, UncoveredWhite};
    bool inPaintMessage_ = false;
    bool presenting_ = false;
    QRect presentRect_;  // logical
    QRect paintRect_;    // logical rectangle of the paint in progress
};

// A dialog built from a template. Escape and the title bar's close request
// become WM_COMMAND(DID_CANCEL) for the procedure; only WinDismissDlg closes.
class TemplateDialog : public QDialog {
public:
    TemplateDialog(QtWindowSystem* face, WindowObject* object, Qt::WindowFlags flags);
    void Detach() { object_ = nullptr; }
    void Dismiss(int result);
    // Makes the dialog resizable from its built size up: the control grows
    // with it, the controls below it keep their distance to the bottom.
    void GrowWithDialog(QWidget* control);

public:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QtWindowSystem* face_;
    WindowObject* object_;
    bool dismissing_ = false;
    QPointer<QWidget> growing_;
    QSize builtSize_;
    std::vector<std::pair<QPointer<QWidget>, QRect>> builtGeometry_;
};

// Qt's own file dialog, which asks the procedure before it accepts a name.
class FaceFileDialog : public QFileDialog {
public:
    FaceFileDialog(QtWindowSystem* face, WindowObject* object);
    void Detach() { object_ = nullptr; }
    void Dismiss() { done(QDialog::Rejected); }

public:
    void accept() override;

private:
    QtWindowSystem* face_;
    WindowObject* object_;
};

// What WinWatchFiles keeps: the watcher, and what the watched files were
// like when last looked at. A folder changes for every file in it; only a
// change of a watched file is posted.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

class FileWatch : public QObject {
public:
    FileWatch(QtWindowSystem* face, HWND window, const char* const* paths, ULONG count);
    ~FileWatch() override;
    bool Watches(HWND window, const char* const* paths, ULONG count) const;

private:
    struct Entry {
        std::string path;  // as the logic names it
        QString qtPath;
    };
    void TakeStamps();
    void Rewatch();
    void Look();

    QtWindowSystem* face_;
    HWND window_;
    QFileSystemWatcher watcher_;
    std::vector<Entry> entries_;
    std::vector<FileStamp> stamps_;
};

// The catalogue's icon, in each of its sizes.
QIcon ApplicationIcon();

// UTF-8 from the logic to Qt and back.
QString FromLayerText(const char* text);
// A control's text as it shows, and set as the layer sets it (false for a
// control without a text).
QString ControlText(const QWidget* control);
bool SetControlText(QWidget* control, const QString& text);
// Copies text into a buffer of size bytes, always terminated; returns the
// bytes copied without the terminator. Texts shown to the user are cut at a
// character boundary, stored texts byte for byte (their readers tell a cut
// entry by its length).
enum class CutAt { Character, Byte };
ULONG CopyCut(const QByteArray& text, char* buffer, LONG size, CutAt cut = CutAt::Character);
