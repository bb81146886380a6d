// The client window and its presentation space: a Format_RGB32 surface at
// device pixels kept for the window's life. Drawing converts the layer's
// bitmap rows straight into it and shows the drawn rectangle at once.
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cstdlib>

#include "ui/qt/draw_surface.h"
#include "ui/qt/qt_objects.h"
#include "ui/qt/qt_window_system.h"

namespace {

constexpr LONG GpiOk = 1;
constexpr LONG GpiError = 0;
constexpr QRgb NoSurfaceColour = 0xFFFFFFFFu;  // while the client has no area
constexpr int AlphaBits = 32;

// Where a rectangle of length pixels, starting at source and target, still
// lies inside both: how many to skip at the start and how many remain.
struct AxisClip {
    std::int64_t skip;
    std::int64_t count;
};

AxisClip ClipAxis(std::int64_t source, std::int64_t sourceLimit, std::int64_t target, std::int64_t targetLimit,
                  std::int64_t length) {
    const std::int64_t skip = std::max<std::int64_t>({0, -source, -target});
    const std::int64_t end = std::min<std::int64_t>({length, sourceLimit - source, targetLimit - target});
    return AxisClip{skip, std::max<std::int64_t>(0, end - skip)};
}

// A drawing whose target and source differ in size: scaled through
// QPainter. The program never asks for it, so it may take its time.
bool DrawStretched(const LayerRaster& raster, const QRect& source, const QRect& target, QImage& surface,
                   const BackgroundFill& under) {
    const QRect whole(0, 0, static_cast<int>(std::min<std::int64_t>(raster.width, 1 << 24)),
                      static_cast<int>(std::min<std::int64_t>(raster.height, 1 << 24)));
    const QRect inside = source.intersected(whole);
    if (inside.isEmpty() || target.isEmpty()) return true;
    QImage part(inside.size(), QImage::Format_RGB32);
    if (part.isNull()) return false;
    CopyRasterToSurface(raster, inside.x(), inside.y(), inside.width(), inside.height(), part, 0, 0, under);
    // Target in the surface's own device pixels, top-left origin; the
    // painter works in logical ones.
    const qreal scale = surface.devicePixelRatio();
    const double sx = static_cast<double>(target.width()) / source.width();
    const double sy = static_cast<double>(target.height()) / source.height();
    const QRectF placed(target.x() + (inside.x() - source.x()) * sx,
                        surface.height() - (target.y() + (inside.y() - source.y() + inside.height()) * sy),
                        inside.width() * sx, inside.height() * sy);
    QPainter painter(&surface);
    painter.drawImage(QRectF(placed.x() / scale, placed.y() / scale, placed.width() / scale, placed.height() / scale),
                      part);
    return true;
}

// The factor when the target is the same whole multiple of the source on
// both axes (the zoomed picture of every beat), else 0.
std::int64_t WholeZoom(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t targetWidth,
                       std::int64_t targetHeight) {
    if (targetWidth % sourceWidth != 0) return 0;
    const std::int64_t zoom = targetWidth / sourceWidth;
    if (zoom > MaxWholeZoom || targetHeight != sourceHeight * zoom) return 0;
    return zoom;
}

}  // namespace

// ----------------------------------------------------------- ClientWidget

ClientWidget::ClientWidget(QtWindowSystem* face, WindowObject* object, QWidget* parent)
    : QWidget(parent), face_(face), object_(object) {
    // Every pixel comes from the surface: Qt need not clear anything first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

QImage* ClientWidget::EnsureSurface() {
    const qreal scale = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * scale).toSize();
    if (device.isEmpty()) return nullptr;
    if (surface_.size() != device || surface_.devicePixelRatio() != scale) {
        surface_ = QImage(device, QImage::Format_RGB32);
        if (surface_.isNull()) return nullptr;
        surface_.setDevicePixelRatio(scale);
        FillSurfaceBackground(surface_, shownBackground_);
    }
    return &surface_;
}

bool ClientWidget::ShowBackground(const BackgroundFill& fill) {
    if (fill == shownBackground_) return false;
    Erase(fill);
    return true;
}

void ClientWidget::Erase(const BackgroundFill& fill) {
    shownBackground_ = fill;
    if (EnsureSurface() != nullptr) FillSurfaceBackground(surface_, fill);
}

void ClientWidget::Present(const QRect& deviceRect) {
    // Hidden or minimized, nothing shows; the next expose paints it all.
    if (!isVisible() || !updatesEnabled() || surface_.isNull()) return;
    const qreal scale = surface_.devicePixelRatio();
    presentRect_ =
        QRectF(deviceRect.x() / scale, deviceRect.y() / scale, deviceRect.width() / scale, deviceRect.height() / scale)
            .toAlignedRect();
    presenting_ = true;
    repaint(presentRect_);
    presenting_ = false;
}

void ClientWidget::paintEvent(QPaintEvent* event) {
    QImage* surface = EnsureSurface();
    if (presenting_) {
        // Qt may fold in areas that wait for an expose; those still need
        // the procedure's WM_PAINT, a moment later.
        if (!presentRect_.contains(event->rect())) update(event->region() - presentRect_);
    } else if (object_ != nullptr && face_->Find(object_) != nullptr) {
        paintRect_ = event->rect();
        inPaintMessage_ = true;
        face_->Call(object_, WM_PAINT, 0, 0);
        inPaintMessage_ = false;
        surface = EnsureSurface();
    }
    QPainter painter(this);
    if (surface != nullptr) {
        painter.drawImage(QPoint(0, 0), *surface);
    } else {
        painter.fillRect(rect(), QColor::fromRgb(NoSurfaceColour));
    }
}

void ClientWidget::resizeEvent(QResizeEvent* event) {
    if (object_ == nullptr || face_->Find(object_) == nullptr) return;
    // Old and new size in device pixels, as the platform's WM_SIZE has them.
    const qreal scale = devicePixelRatioF();
    const auto side = [scale](int logical) {
        return static_cast<USHORT>(std::clamp<qreal>(logical * scale + 0.5, 0, 0xFFFF));
    };
    const QSize before = event->oldSize().expandedTo(QSize(0, 0));
    face_->Call(object_, WM_SIZE, MPFROM2SHORT(side(before.width()), side(before.height())),
                MPFROM2SHORT(side(event->size().width()), side(event->size().height())));
}

// -------------------------------------------------------------- the calls

ClientWidget* QtWindowSystem::SpaceClient(HPS space) const {
    if (space == nullptr) return nullptr;
    for (const auto& known : spaces_) {
        if (known.get() != space) continue;
        if (known->window == nullptr || Find(known->window) == nullptr) return nullptr;
        return dynamic_cast<ClientWidget*>(known->window->widget.data());
    }
    return nullptr;
}

HDC QtWindowSystem::WinOpenWindowDC(HWND window) {
    WindowObject* object = Find(window);
    if (object == nullptr) return nullptr;
    for (const auto& context : contexts_)
        if (context->window == object) return context.get();
    contexts_.push_back(std::make_unique<DeviceContext>(DeviceContext{object}));
    return contexts_.back().get();
}

HPS QtWindowSystem::GpiCreatePS(HAB, HDC context, const SIZEL*, ULONG) {
    const auto known = std::find_if(contexts_.begin(), contexts_.end(),
                                    [context](const auto& entry) { return entry.get() == context; });
    if (known == contexts_.end() || (*known)->window == nullptr) return nullptr;
    spaces_.push_back(std::make_unique<PresentationSpace>(PresentationSpace{(*known)->window}));
    return spaces_.back().get();
}

HPS QtWindowSystem::WinBeginPaint(HWND window, HPS space, RECTL* update) {
    WindowObject* object = Find(window);
    auto* client = object == nullptr ? nullptr : dynamic_cast<ClientWidget*>(object->widget.data());
    if (client == nullptr) return nullptr;
    if (space == nullptr) space = GpiCreatePS(anchor_.get(), WinOpenWindowDC(window), nullptr, 0);
    if (update != nullptr) {
        // The rectangle being painted, in the client's device pixels from
        // its lower-left corner.
        const qreal scale = client->devicePixelRatioF();
        const QRect paint = client->inPaintMessage() ? client->paintRect() : QRect();
        update->xLeft = static_cast<LONG>(paint.left() * scale);
        update->xRight = static_cast<LONG>((paint.right() + 1) * scale);
        update->yTop = static_cast<LONG>((client->height() - paint.top()) * scale);
        update->yBottom = static_cast<LONG>((client->height() - paint.bottom() - 1) * scale);
    }
    return space;
}

BOOL QtWindowSystem::WinEndPaint(HPS space) {
    return SpaceClient(space) != nullptr ? 1 : 0;
}

BOOL QtWindowSystem::GpiErase(HPS space) {
    ClientWidget* client = SpaceClient(space);
    if (client == nullptr) return 0;
    // What the program erases for is the default picture, which has no alpha.
    client->Erase(BesidePictureFill(false));
    const QImage* surface = client->EnsureSurface();
    if (surface == nullptr) return 1;
    if (!client->inPaintMessage()) client->Present(surface->rect());
    return 1;
}

LONG QtWindowSystem::GpiDrawBits(HPS space, const void* bits, const BITMAPINFO2* header, LONG pointCount,
                                 const POINTL* points, LONG rop, ULONG) {
    ClientWidget* client = SpaceClient(space);
    LayerRaster raster{};
    if (client == nullptr || !DescribeRaster(bits, header, &raster)) return GpiError;
    if (rop != ROP_SRCCOPY || points == nullptr || pointCount < 3) return GpiError;

    // Target lower-left and upper-right, source lower-left (and upper-right),
    // upper-right corners exclusive.
    const std::int64_t targetX = points[0].x;
    const std::int64_t targetY = points[0].y;
    const std::int64_t targetWidth = std::int64_t{points[1].x} - points[0].x;
    const std::int64_t targetHeight = std::int64_t{points[1].y} - points[0].y;
    const std::int64_t sourceX = points[2].x;
    const std::int64_t sourceY = points[2].y;
    const std::int64_t sourceWidth = pointCount >= 4 ? std::int64_t{points[3].x} - points[2].x : targetWidth;
    const std::int64_t sourceHeight = pointCount >= 4 ? std::int64_t{points[3].y} - points[2].y : targetHeight;
    if (targetWidth <= 0 || targetHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return GpiOk;

    // Beside the picture: a background that changed, or one that a picture
    // with alpha brings, is painted before the picture lands on it.
    const bool hasAlpha = raster.bitsPerPixel == AlphaBits;
    const bool repainted = client->ShowBackground(BesidePictureFill(hasAlpha));
    QImage* surface = client->EnsureSurface();
    if (surface == nullptr) return GpiOk;
    const BackgroundFill under = UnderPictureFill();

    QRect drawn;
    if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
        const AxisClip x = ClipAxis(sourceX, raster.width, targetX, surface->width(), sourceWidth);
        const AxisClip y = ClipAxis(sourceY, raster.height, targetY, surface->height(), sourceHeight);
        const int left = static_cast<int>(targetX + x.skip);
        const int bottom = static_cast<int>(targetY + y.skip);
        const int width = static_cast<int>(x.count);
        const int height = static_cast<int>(y.count);
        CopyRasterToSurface(raster, sourceX + x.skip, sourceY + y.skip, width, height, *surface, left, bottom, under);
        drawn = QRect(left, surface->height() - bottom - height, width, height);
    } else if (const std::int64_t zoom = WholeZoom(sourceWidth, sourceHeight, targetWidth, targetHeight); zoom > 1) {
        const SurfaceRect rect = CopyRasterToSurfaceZoomed(
            raster, ZoomedDrawing{sourceX, sourceY, sourceWidth, sourceHeight, zoom, targetX, targetY}, *surface,
            under);
        drawn = QRect(rect.left, rect.top, rect.width, rect.height);
    } else {
        constexpr std::int64_t Limit = 1 << 24;
        if (std::max({std::abs(targetX), std::abs(targetY), targetWidth, targetHeight, std::abs(sourceX),
                      std::abs(sourceY), sourceWidth, sourceHeight}) > Limit)
            return GpiError;
        const QRect source(static_cast<int>(sourceX), static_cast<int>(sourceY), static_cast<int>(sourceWidth),
                           static_cast<int>(sourceHeight));
        const QRect target(static_cast<int>(targetX), static_cast<int>(targetY), static_cast<int>(targetWidth),
                           static_cast<int>(targetHeight));
        if (!DrawStretched(raster, source, target, *surface, under)) return GpiError;
        drawn = surface->rect();
    }
    if (repainted) drawn = surface->rect();
    if (!drawn.isEmpty() && !client->inPaintMessage()) client->Present(drawn);
    return GpiOk;
}

BOOL QtWindowSystem::WinInvalidateRect(HWND window, const RECTL*, BOOL includeChildren) {
    if (window == HWND_DESKTOP) {
        for (QWidget* topLevel : QApplication::topLevelWidgets()) topLevel->update();
        return 1;
    }
    WindowObject* object = Find(window);
    if (object == nullptr || object->widget == nullptr) return 0;
    // The whole window: the program never invalidates less.
    object->widget->update();
    if (includeChildren)
        for (QWidget* child : object->widget->findChildren<QWidget*>()) child->update();
    return 1;
}
