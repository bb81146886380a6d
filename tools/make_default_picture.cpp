// Draws the picture the player shows while no animation is loaded, and writes
// it as the constant pixel data of image/default_picture_pixels.cpp: rows
// bottom-up, padded to 4 bytes, blue-green-red. Run once when the logo
// changes; the program never reads a picture file at run time.
//
//   QT_QPA_PLATFORM=offscreen make_default_picture <pixels.cpp> [<preview.png>]
#include <QtCore/QFile>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QTextStream>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <cstdio>

namespace {

constexpr int PictureWidth = 247;
constexpr int PictureHeight = 96;
constexpr int BytesPerPixel = 3;
constexpr int RowStrideBytes = (PictureWidth * BytesPerPixel + 3) / 4 * 4;  // 744
constexpr int BytesPerLine = 24;                                            // of the generated source

// The font file rather than a family name, so that the picture does not
// depend on what the font configuration of the machine picks.
constexpr const char* FontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

const QColor Ground(196, 226, 248);
const QColor Ink(22, 44, 96);
const QColor Page(255, 255, 255);
const QColor BackPage(232, 240, 250);
const QColor Ball(232, 96, 40);
const QColor Trace(120, 150, 190);

// A flip-book: pages fanned from a common spine, a ball drawn at another
// height on each, and its bounce traced on the front page.
void DrawFlipBook(QPainter& painter) {
    const QPointF spine(30.0, 86.0);
    const QRectF page(0.0, -64.0, 48.0, 64.0);  // relative to the spine, upwards
    const double angles[] = {-27.0, -18.0, -9.0, 0.0};
    constexpr int pageCount = 4;

    for (int i = 0; i < pageCount; ++i) {
        painter.save();
        painter.translate(spine);
        painter.rotate(angles[i]);
        painter.setPen(QPen(Ink, 1.4));
        painter.setBrush(i == pageCount - 1 ? Page : BackPage);
        painter.drawRoundedRect(page, 3.0, 3.0);
        painter.restore();
    }

    // The front page: the ground, the bounce the pages make together, and
    // the ball where this page shows it.
    painter.save();
    painter.translate(spine);
    painter.setPen(QPen(Ink, 1.6));
    painter.drawLine(QPointF(5.0, -7.0), QPointF(43.0, -7.0));
    const QPointF start(7.0, -9.0);
    const QPointF control(23.0, -74.0);
    const QPointF end(39.0, -9.0);
    QPainterPath bounce;
    bounce.moveTo(start);
    bounce.quadTo(control, end);
    painter.setPen(QPen(Trace, 1.2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bounce);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Ball);
    painter.drawEllipse(bounce.pointAtPercent(0.72), 5.5, 5.5);
    painter.restore();

    // The thumb's arc of a flip.
    painter.setPen(QPen(Ink, 1.6));
    painter.drawArc(QRectF(56.0, 12.0, 26.0, 26.0), 20 * 16, 110 * 16);
    painter.drawLine(QPointF(81.2, 20.6), QPointF(81.6, 15.2));
    painter.drawLine(QPointF(81.2, 20.6), QPointF(76.4, 18.6));
}

// The largest pixel size at which text fits the width.
QFont FittedFont(const QString& family, const QString& text, int width, int largest) {
    QFont font(family);
    font.setWeight(QFont::Bold);
    for (int size = largest; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

void DrawName(QPainter& painter, const QString& family) {
    const QRectF area(94.0, 14.0, 146.0, 68.0);
    const QString name = QStringLiteral("Kalimbrosa");
    const QString subtitle = QStringLiteral("Animation");

    const QFont nameFont = FittedFont(family, name, static_cast<int>(area.width()), 30);
    QFont subtitleFont = nameFont;
    subtitleFont.setPixelSize(nameFont.pixelSize() * 3 / 4);
    subtitleFont.setLetterSpacing(QFont::PercentageSpacing, 112.0);

    painter.setPen(Ink);
    painter.setFont(nameFont);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), area.height() / 2.0),
                     Qt::AlignHCenter | Qt::AlignBottom, name);
    painter.setPen(Ball);
    painter.setFont(subtitleFont);
    painter.drawText(QRectF(area.left(), area.center().y() + 2.0, area.width(), area.height() / 2.0),
                     Qt::AlignHCenter | Qt::AlignTop, subtitle);
}

QImage DrawPicture(const QString& family) {
    QImage picture(PictureWidth, PictureHeight, QImage::Format_RGB888);
    picture.fill(Ground);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawFlipBook(painter);
    DrawName(painter, family);
    painter.end();
    return picture;
}

bool WritePixelSource(const QImage& picture, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QTextStream out(&file);
    out << "// Generated by tools/make_default_picture; do not edit.\n"
           "// The default picture, 247 x 96 at 24 bits: rows bottom-up, 744 bytes\n"
           "// each (741 of pixels, 3 of padding), blue-green-red.\n"
           "#include \"image/pixel_image.h\"\n\n"
           "const std::uint8_t DefaultPicturePixels["
        << RowStrideBytes * PictureHeight << "] = {\n";
    int column = 0;
    auto put = [&](int value) {
        out << (column == 0 ? "    " : " ") << value << ',';
        if (++column == BytesPerLine) {
            out << '\n';
            column = 0;
        }
    };
    for (int y = PictureHeight - 1; y >= 0; --y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < PictureWidth; ++x) {
            put(row[x * BytesPerPixel + 2]);
            put(row[x * BytesPerPixel + 1]);
            put(row[x * BytesPerPixel + 0]);
        }
        for (int pad = PictureWidth * BytesPerPixel; pad < RowStrideBytes; ++pad) put(0);
    }
    if (column != 0) out << '\n';
    out << "};\n";
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFile::NoError;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);  // text drawing needs the font system
    if (argc < 2) {
        std::fputs("usage: make_default_picture <pixels.cpp> [<preview.png>]\n", stderr);
        return 2;
    }
    const int fontId = QFontDatabase::addApplicationFont(QString::fromUtf8(FontFile));
    if (fontId < 0) {
        std::fprintf(stderr, "make_default_picture: cannot load %s\n", FontFile);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(fontId).value(0);

    const QImage picture = DrawPicture(family);
    if (!WritePixelSource(picture, QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "make_default_picture: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc > 2 && !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "make_default_picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
