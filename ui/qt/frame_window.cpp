// The standard window: a fixed-size top-level frame with title bar, system
// menu, minimize button, menu bar and accelerators, and its client, whose
// procedure comes from the registered class.
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtGui/QPixmap>
#include <QtGui/QShortcut>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/qt/frame_extents.h"
#include "ui/qt/menu_builder.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"
#include "ui/qt/window_geometry.h"
#include "ui/qt/wrapping_menu_bar.h"
#include "ui/resources.h"

namespace {

bool WholeInDevicePixels(int logical, qreal scale) {
    constexpr double Tolerance = 1e-6;
    const double device = logical * scale;
    return std::abs(device - std::round(device)) < Tolerance;
}

// What Qt's own Wayland title bar needs beside the title, which it centres
// between the icon on the left and the three buttons on the right: twice the
// buttons' side, in logical pixels.
constexpr int WaylandTitleBarPartsWidth = 200;

// The shell's first size, until the logic fits the frame to its picture.
constexpr int FirstClientWidth = 320;
constexpr int FirstClientHeight = 200;

Qt::WindowFlags FrameFlags(ULONG createFlags) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    struct FlagMapping {
        ULONG createFlag;
        Qt::WindowFlags qtFlags;
    };
    // A hide button is the platform's minimize button without the maximize.
    static const FlagMapping Mappings[] = {
        {FCF_TITLEBAR, Qt::WindowTitleHint},
        {FCF_SYSMENU, Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint},
        {FCF_MINBUTTON, Qt::WindowMinimizeButtonHint},
        {FCF_HIDEBUTTON, Qt::WindowMinimizeButtonHint},
        {FCF_MAXBUTTON, Qt::WindowMaximizeButtonHint},
    };
    for (const FlagMapping& mapping : Mappings)
        if (createFlags & mapping.createFlag) flags |= mapping.qtFlags;
    return flags;
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (const IconResource& resource : ApplicationIcons()) {
        if (resource.argb == nullptr || resource.size <= 0) continue;
        QImage image(resource.size, resource.size, QImage::Format_ARGB32);
        for (int row = 0; row < resource.size; ++row)
            std::memcpy(image.scanLine(row), resource.argb + static_cast<std::size_t>(row) * resource.size,
                        static_cast<std::size_t>(resource.size) * sizeof(std::uint32_t));
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

namespace {

// Qt's key code for the character of an accelerator: the upper-case letter
// or the digit itself.
int KeyOf(char character) {
    return QChar(QLatin1Char(character)).toUpper().unicode();
}

// The platform's virtual keys that accelerators name, as Qt's keys.
struct VirtualKeyMapping {
    USHORT virtualKey;
    Qt::Key key;
};
constexpr VirtualKeyMapping VirtualKeys[] = {
    {VK_SPACE, Qt::Key_Space}, {VK_LEFT, Qt::Key_Left}, {VK_RIGHT, Qt::Key_Right},
    {VK_HOME, Qt::Key_Home},   {VK_END, Qt::Key_End},
};

QKeySequence KeySequenceOf(const AcceleratorResource& entry) {
    if (entry.flags & AF_VIRTUALKEY) {
        for (const VirtualKeyMapping& mapping : VirtualKeys)
            if (mapping.virtualKey == entry.virtualKey) return QKeySequence(mapping.key);
        return {};
    }
    const Qt::Key key = Qt::Key(KeyOf(entry.key));
    if (entry.flags & AF_CONTROL) return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
    return QKeySequence(key);
}

void AddAccelerators(QtWindowSystem* face, WindowObject* frame, const AcceleratorTableResource& table,
                     QWidget* frameWidget) {
    for (const AcceleratorResource& entry : table.entries) {
        const QKeySequence sequence = KeySequenceOf(entry);
        if (sequence.isEmpty()) continue;
        auto* shortcut = new QShortcut(sequence, frameWidget);
        shortcut->setContext(Qt::WindowShortcut);
        const ULONG command = static_cast<ULONG>(entry.command);
        QObject::connect(shortcut, &QShortcut::activated, frameWidget, [face, frame, command] {
            if (face->Find(frame) == nullptr) return;
            face->Call(frame->client, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(command)),
                       MPFROM2SHORT(CMDSRC_ACCELERATOR, 0));
        });
    }
}

// The first local file of a drop, as the logic names files.
QByteArray DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return QFile::encodeName(url.toLocalFile());
    return {};
}

}  // namespace

// ------------------------------------------------------------ FrameWidget

FrameWidget::FrameWidget(QtWindowSystem* face, WindowObject* object, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), face_(face), object_(object) {
    setAcceptDrops(true);
}

void FrameWidget::SetParts(WrappingMenuBar* menuBar, ClientWidget* client) {
    menuBar_ = menuBar;
    client_ = client;
    LayOut();
}

void FrameWidget::SetInnerSize(QSize size) {
    // A frame holds its menu bar and at least a line of client, as the
    // platform's frames do; so what the frame adds to the client stays
    // measurable at any size asked for. It is as wide as its widest menu
    // title's text, so that every title shows whole.
    if (menuBar_ != nullptr) size.setWidth(std::max(size.width(), menuBar_->minimumSizeHint().width()));
    size.setWidth(std::max(size.width(), TitleBarWidth()));
    size.setHeight(std::max(size.height(), MenuHeight(size.width()) + 1));
    // At a fractional scale a frame of no whole number of device pixels is
    // rounded by the window system up or down as its place falls, and a
    // row of the client's picture may go; where one more line of client
    // makes the frame whole, it gets that line.
    const qreal scale = devicePixelRatioF();
    if (!WholeInDevicePixels(size.height(), scale) && WholeInDevicePixels(size.height() + 1, scale))
        size.setHeight(size.height() + 1);
    setFixedSize(size);
    // Laid out now, not at the next resize event, so that the client's size
    // can be queried before the frame is ever shown.
    LayOut();
}

// On Wayland Qt draws the title bar itself, inside the window's width: a
// frame as narrow as a small picture would cut its title. Elsewhere the window
// manager draws it, and it is not ours to widen.
int FrameWidget::TitleBarWidth() const {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) return 0;
    return fontMetrics().horizontalAdvance(windowTitle()) + WaylandTitleBarPartsWidth;
}

// The bar takes as many lines as the frame's width needs. The client below
// starts on a whole device pixel, so that a picture lands one image pixel to
// one device pixel at a fractional scale too.
int FrameWidget::MenuHeight(int width) const {
    if (menuBar_ == nullptr) return 0;
    return DeviceAligned(menuBar_->heightForWidth(width), devicePixelRatioF());
}

void FrameWidget::LayOut() {
    const int menuHeight = MenuHeight(width());
    if (menuBar_ != nullptr) menuBar_->setGeometry(0, 0, width(), menuHeight);
    if (client_ != nullptr) client_->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void FrameWidget::resizeEvent(QResizeEvent*) {
    LayOut();
}

// The logic may show the frame before it places it: the window manager
// learns here, before it frames the window, that its size is fixed.
void FrameWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OfferResizeOnlyWhenSizable(this);
}

void FrameWidget::closeEvent(QCloseEvent* event) {
    // The window goes only by WinDestroyWindow; closing is the client's call.
    event->ignore();
    if (object_ != nullptr && face_->Find(object_) != nullptr) face_->Call(object_->client, WM_CLOSE, 0, 0);
}

void FrameWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FrameWidget::dropEvent(QDropEvent* event) {
    const QByteArray path = DroppedFile(event->mimeData());
    if (path.isEmpty() || object_ == nullptr || face_->Find(object_) == nullptr) return;
    // Accepted at once and loaded later: the drag source waits for the
    // answer, and a load may run a dialog.
    event->acceptProposedAction();
    face_->PostDroppedFile(object_->client, path);
}

// -------------------------------------------------------------- the calls

BOOL QtWindowSystem::WinRegisterClass(HAB, const char* className, PFNWP procedure, ULONG, ULONG) {
    if (className == nullptr || procedure == nullptr) return 0;
    for (ClassEntry& entry : classes_) {
        if (entry.name == className) {
            entry.procedure = procedure;
            return 1;
        }
    }
    classes_.push_back(ClassEntry{className, procedure});
    return 1;
}

HWND QtWindowSystem::WinCreateStdWindow(HWND, ULONG frameStyle, ULONG* createFlags, const char* clientClass,
                                        const char* title, ULONG, ULONG, ULONG resourceId, HWND* client) {
    if (client != nullptr) *client = nullptr;
    PFNWP procedure = nullptr;
    for (const ClassEntry& entry : classes_)
        if (clientClass != nullptr && entry.name == clientClass) procedure = entry.procedure;
    if (procedure == nullptr) return nullptr;
    const ULONG flags = createFlags != nullptr ? *createFlags : 0;

    WindowObject* frame = NewWindow(QtWindowKind::Frame);
    auto* frameWidget = new FrameWidget(this, frame, FrameFlags(flags));
    frame->widget = frameWidget;
    frameWidget->setWindowTitle(FromLayerText(title));
    frameWidget->setWindowIcon(ApplicationIcon());

    WrappingMenuBar* bar = nullptr;
    const MenuResource* menuResource = FindMenuResource(static_cast<int>(resourceId));
    if ((flags & FCF_MENU) && menuResource != nullptr) {
        // Always in the frame (never a desktop's global menu): the frame is
        // fitted by its height.
        bar = new WrappingMenuBar(frameWidget);
        WindowObject* menu = NewWindow(QtWindowKind::Menu);
        menu->frame = frame;
        menu->widget = bar;
        frame->menu = menu;
        BuildMenuBar(this, menu, *menuResource, bar);
    }

    WindowObject* clientObject = NewWindow(QtWindowKind::Client);
    clientObject->procedure = procedure;
    clientObject->frame = frame;
    frame->client = clientObject;
    auto* clientWidget = new ClientWidget(this, clientObject, frameWidget);
    clientObject->widget = clientWidget;
    frameWidget->SetParts(bar, clientWidget);
    frameWidget->SetInnerSize(
        QSize(FirstClientWidth, FirstClientHeight + (bar ? bar->heightForWidth(FirstClientWidth) : 0)));

    const AcceleratorTableResource* accelerators = FindAcceleratorTable(static_cast<int>(resourceId));
    if ((flags & FCF_ACCELTABLE) && accelerators != nullptr) AddAccelerators(this, frame, *accelerators, frameWidget);

    // The client learns of its creation before the call returns; it may
    // refuse it.
    if (Call(clientObject, WM_CREATE, 0, 0) != 0) {
        Destroy(frame);
        return nullptr;
    }
    if (frame->alive && (frameStyle & WS_VISIBLE)) frameWidget->show();
    if (client != nullptr) *client = clientObject;
    return frame;
}

BOOL QtWindowSystem::WinSetWindowText(HWND window, const char* text) {
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr) return 0;
    object->widget->setWindowTitle(FromLayerText(text));
    return 1;
}

HWND QtWindowSystem::WinWindowFromID(HWND parent, ULONG id) {
    WindowObject* object = Find(parent);
    if (object == nullptr) return nullptr;
    if (id == FID_MENU) return object->menu;
    if (id == FID_CLIENT) return object->client;
    return nullptr;
}
