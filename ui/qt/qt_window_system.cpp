// The face's life, its handles, and how messages travel: sent messages are
// calls of the procedure, posted ones go through Qt's event queue to
// WinGetMsg (or, inside a modal loop, straight to the procedure, as the
// modal loop of the platform dispatches them itself).
#include "ui/qt/qt_window_system.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QAccessible>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>

#include "ui/qt/platform_choice.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/window_placement.h"

namespace {

class PostedMessageEvent : public QEvent {
public:
    explicit PostedMessageEvent(const QMSG& message) : QEvent(MessagePump::EventType()), message_(message) {}
    const QMSG& message() const { return message_; }

private:
    QMSG message_;
};

// Messages a frame hands to its client, as the platform's frame does.
constexpr ULONG FrameForwardedMessages[] = {WM_COMMAND, WM_CONTROL, WM_CLOSE, WM_INITMENU, WM_DROPFILE};

}  // namespace

QEvent::Type MessagePump::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool MessagePump::event(QEvent* event) {
    if (event->type() != EventType()) return QObject::event(event);
    face_->OnPostedMessage(static_cast<PostedMessageEvent*>(event)->message());
    return true;
}

QString FromLayerText(const char* text) {
    return text == nullptr ? QString() : QString::fromUtf8(text);
}

ULONG CopyCut(const QByteArray& text, char* buffer, LONG size, CutAt cut) {
    if (buffer == nullptr || size <= 0) return 0;
    qsizetype length = std::min<qsizetype>(text.size(), size - 1);
    // Never end inside a UTF-8 sequence: back off its continuation bytes.
    if (cut == CutAt::Character && length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) --length;
    }
    std::copy(text.constData(), text.constData() + length, buffer);
    buffer[length] = '\0';
    return static_cast<ULONG>(length);
}

// ------------------------------------------------------------------ life

QtWindowSystem::QtWindowSystem(int argc, char** argv) {
    Start(QCoreApplication::instance() == nullptr, argc, argv);
}

QtWindowSystem::QtWindowSystem() {
    Start(QCoreApplication::instance() == nullptr, 0, nullptr);
}

void QtWindowSystem::Start(bool ownApplication, int argc, char** argv) {
    previous_ = InstalledWindowSystem();
    if (ownApplication) {
        // Qt takes its own options out of the vector it is given; the
        // process's argv stays untouched for the option parser.
        for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) argumentCopies_.emplace_back(argv[i]);
        if (argumentCopies_.empty()) argumentCopies_.emplace_back("kalimbrosa");
        for (std::string& argument : argumentCopies_) argv_.push_back(argument.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(argumentCopies_.size());
        ChoosePlatform(argc_, argv_.data());
        application_ = std::make_unique<QApplication>(argc_, argv_.data());
        // The accessibility bridge joins the session bus when the first
        // window shows. Where no bus is known, libdbus forks to find one, and
        // after a large sheet has loaded that fork copies the page tables of
        // all its tiles (about 20 ms at 64 MP): join while the process is small.
        (void)QAccessible::isActive();
    }
    // Only WM_QUIT ends the program, never the last window that closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Every window's icon, the language dialog's before the main window's.
    QGuiApplication::setWindowIcon(ApplicationIcon());
    anchor_ = std::make_unique<AnchorBlock>();
    queue_ = std::make_unique<MessageQueue>();
    pump_ = std::make_unique<MessagePump>(this);
    timerHost_ = std::make_unique<TimerHost>(this);
    placement_ = std::make_unique<WindowPlacement>();
    InstallWindowSystem(this);
}

QtWindowSystem::~QtWindowSystem() {
    for (TimerEntry& timer : timers_)
        if (timer.qtTimer != 0) timerHost_->killTimer(timer.qtTimer);
    timers_.clear();
    // Top-level widgets first: they take their children with them.
    for (auto& window : windows_) {
        if (window->widget != nullptr && window->widget->isWindow()) delete window->widget.data();
    }
    for (auto& window : windows_) delete window->widget.data();
    fileWatch_.reset();
    pump_.reset();
    timerHost_.reset();
    placement_.reset();
    if (InstalledWindowSystem() == this) InstallWindowSystem(previous_);
    application_.reset();
}

// --------------------------------------------------------------- handles

WindowObject* QtWindowSystem::NewWindow(QtWindowKind kind) {
    windows_.push_back(std::make_unique<WindowObject>());
    WindowObject* window = windows_.back().get();
    window->kind = kind;
    live_.insert(window);
    return window;
}

WindowObject* QtWindowSystem::Find(HWND window) const {
    if (window == nullptr || live_.count(window) == 0) return nullptr;
    return window;
}

MRESULT QtWindowSystem::Call(WindowObject* window, ULONG message, MPARAM mp1, MPARAM mp2) {
    if (window == nullptr || !window->alive || window->procedure == nullptr) return 0;
    ++callDepth_;
    const MRESULT result = window->procedure(window, message, mp1, mp2);
    --callDepth_;
    return result;
}

MRESULT QtWindowSystem::ForwardFromFrame(WindowObject* frame, ULONG message, MPARAM mp1, MPARAM mp2) {
    const bool forwarded = std::find(std::begin(FrameForwardedMessages), std::end(FrameForwardedMessages), message) !=
                           std::end(FrameForwardedMessages);
    if (forwarded && frame->client != nullptr) return Call(frame->client, message, mp1, mp2);
    return WinDefWindowProc(frame, message, mp1, mp2);
}

void QtWindowSystem::Destroy(WindowObject* window, bool busy) {
    if (window == nullptr || !window->alive) return;
    window->alive = false;
    live_.erase(window);
    StopTimersOf(window);
    for (WindowObject* part : {window->client, window->menu}) {
        if (part != nullptr && part->alive) {
            part->alive = false;
            live_.erase(part);
            StopTimersOf(part);
        }
    }
    for (auto& space : spaces_)
        if (space->window != nullptr && !space->window->alive) space->window = nullptr;
    for (auto& context : contexts_)
        if (context->window != nullptr && !context->window->alive) context->window = nullptr;

    QWidget* widget = window->widget.data();
    if (widget == nullptr) return;
    if (auto* frame = dynamic_cast<FrameWidget*>(widget)) frame->Detach();
    if (auto* dialog = dynamic_cast<TemplateDialog*>(widget)) dialog->Detach();
    if (auto* fileDialog = dynamic_cast<FaceFileDialog*>(widget)) fileDialog->Detach();
    if (window->client != nullptr)
        if (auto* client = dynamic_cast<ClientWidget*>(window->client->widget.data())) client->Detach();
    widget->hide();
    // A procedure may destroy the window whose event it is handling; the
    // widget then goes once that handler has returned.
    if (busy && callDepth_ > 0) {
        widget->deleteLater();
    } else {
        delete widget;
    }
}

// ------------------------------------------------------------ application

HAB QtWindowSystem::WinInitialize(ULONG) {
    return anchor_.get();
}

HMQ QtWindowSystem::WinCreateMsgQueue(HAB anchor, LONG) {
    return anchor == anchor_.get() ? queue_.get() : nullptr;
}

BOOL QtWindowSystem::WinDestroyMsgQueue(HMQ queue) {
    return queue == queue_.get() ? 1 : 0;
}

BOOL QtWindowSystem::WinTerminate(HAB anchor) {
    if (anchor != anchor_.get()) return 0;
    // Widgets whose destruction waited for their handler to return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 1;
}

BOOL QtWindowSystem::WinDestroyWindow(HWND window) {
    WindowObject* object = Find(window);
    if (object == nullptr) return 0;
    if (object->kind == QtWindowKind::Frame && object->client != nullptr) Call(object->client, WM_DESTROY, 0, 0);
    Destroy(object);
    return 1;
}

// ------------------------------------------------------- posting, the loop

BOOL QtWindowSystem::WinPostMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    // A null window posts to the queue itself; a stale one is refused.
    if (window != nullptr && Find(window) == nullptr) return 0;
    QCoreApplication::postEvent(pump_.get(), new PostedMessageEvent(QMSG{window, message, mp1, mp2}));
    return 1;
}

void QtWindowSystem::OnPostedMessage(const QMSG& message) {
    // A modal loop that runs above the waiting WinGetMsg dispatches the
    // message itself; WM_QUIT always waits for WinGetMsg.
    const bool modalAbove = modalDepth_ > (waitingLoop_ != nullptr ? waitingLevel_ : 0);
    if (message.msg != WM_QUIT && modalAbove) {
        WinDispatchMsg(anchor_.get(), &message);
        return;
    }
    due_.push_back(message);
    if (waitingLoop_ != nullptr) waitingLoop_->exit();
}

BOOL QtWindowSystem::WinGetMsg(HAB, QMSG* message, HWND, ULONG, ULONG) {
    if (message == nullptr) return 0;
    while (due_.empty()) {
        // Timers, painting and input are handled inside this loop; it ends
        // when a posted message is due.
        QEventLoop loop;
        QEventLoop* outerLoop = waitingLoop_;
        const int outerLevel = waitingLevel_;
        waitingLoop_ = &loop;
        waitingLevel_ = modalDepth_;
        loop.exec();
        waitingLoop_ = outerLoop;
        waitingLevel_ = outerLevel;
    }
    *message = due_.front();
    due_.pop_front();
    return message->msg != WM_QUIT ? 1 : 0;
}

void QtWindowSystem::PostDroppedFile(WindowObject* client, const QByteArray& path) {
    droppedPaths_.push_back(path);
    if (!WinPostMsg(client, WM_DROPFILE, reinterpret_cast<MPARAM>(droppedPaths_.back().constData()), 0))
        droppedPaths_.pop_back();
}

MRESULT QtWindowSystem::WinDispatchMsg(HAB, const QMSG* message) {
    if (message == nullptr) return 0;
    WindowObject* window = Find(message->hwnd);
    MRESULT result = 0;
    if (window != nullptr && window->kind == QtWindowKind::Frame) {
        result = ForwardFromFrame(window, message->msg, message->mp1, message->mp2);
    } else if (window != nullptr) {
        result = Call(window, message->msg, message->mp1, message->mp2);
    }
    // A dropped file's path has served its message, handled or not.
    if (message->msg == WM_DROPFILE)
        droppedPaths_.remove_if(
            [&](const QByteArray& path) { return reinterpret_cast<MPARAM>(path.constData()) == message->mp1; });
    return result;
}

MRESULT QtWindowSystem::WinSendMsg(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
    WindowObject* object = Find(window);
    if (object == nullptr) return 0;
    switch (object->kind) {
        case QtWindowKind::Menu:
            return SendToMenu(object, message, mp1, mp2);
        case QtWindowKind::Frame:
            return ForwardFromFrame(object, message, mp1, mp2);
        default:
            return Call(object, message, mp1, mp2);
    }
}

MRESULT QtWindowSystem::WinDefWindowProc(HWND window, ULONG message, MPARAM, MPARAM) {
    // Closing ends the program unless the procedure says otherwise.
    if (message == WM_CLOSE && Find(window) != nullptr) WinPostMsg(window, WM_QUIT, 0, 0);
    return 0;
}
