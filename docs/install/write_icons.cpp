// Writes the application's icon, as the program carries it, into a hicolor
// icon tree: <folder>/<size>x<size>/apps/kalimbrosa.png. Sizes the desktop
// does not look for are set on the next larger size it does, with a clear
// margin, so that no pixel is smeared by scaling.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <span>

#include "ui/resources.h"

namespace {

constexpr int DesktopSizes[] = {16, 22, 24, 32, 48, 64};

int DesktopSizeFor(int size) {
    for (int desktop : DesktopSizes)
        if (desktop >= size) return desktop;
    return size;
}

QImage IconImage(const IconResource& icon) {
    QImage image(icon.size, icon.size, QImage::Format_ARGB32);
    for (int y = 0; y < icon.size; ++y)
        for (int x = 0; x < icon.size; ++x) image.setPixel(x, y, icon.argb[y * icon.size + x]);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const IconResource& icon : ApplicationIcons()) {
        const int size = DesktopSizeFor(icon.size);
        QImage canvas(size, size, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        const int margin = (size - icon.size) / 2;
        painter.drawImage(margin, margin, IconImage(icon));
        painter.end();

        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString path = folder + QStringLiteral("/kalimbrosa.png");
        if (!QDir().mkpath(folder) || !canvas.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
