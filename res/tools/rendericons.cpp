// Build-time helper: renders one SVG file to a square PNG of the given size.
// Usage: mirelo_rendericons <input.svg> <output.png> <size>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

// Exit codes: 0 when the PNG was written, 2 for wrong arguments, 1 when the SVG cannot be read or
// the PNG cannot be written.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // The program name counts as the first argument, so three real ones make four.
    if (args.size() != 4) {
        err << "usage: " << QFileInfo(args.value(0)).fileName() << " <input.svg> <output.png> <size>\n";
        return 2;
    }

    bool sizeOk = false;
    const int size = args.at(3).toInt(&sizeOk);
    if (!sizeOk || size < 1 || size > 4096) {
        err << "invalid size: " << args.at(3) << '\n';
        return 2;
    }

    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        err << "cannot read SVG: " << args.at(1) << '\n';
        return 1;
    }

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill they would show wherever the drawing
    // leaves gaps.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is converted and saved.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }

    if (!image.convertToFormat(QImage::Format_ARGB32).save(args.at(2), "PNG")) {
        err << "cannot write PNG: " << args.at(2) << '\n';
        return 1;
    }
    return 0;
}
