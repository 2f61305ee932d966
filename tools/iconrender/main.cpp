// lunopochta-iconrender: renders the program's SVG icon into square PNGs for the
// desktop's icon theme, at build time.
//   lunopochta-iconrender <icon.svg> <output folder> <size> [size ...]
// writes <output folder>/<size>x<size>/lunopochta.png for every size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Renders the SVG named on the command line into transparent square PNGs, one per requested size,
// each written as lunopochta.png in a folder named after its size, such as 48x48 for 48. The SVG
// is loaded once and drawn again for every size. A bad size or a failed write stops the run at
// once, so sizes handled earlier stay written. The exit code is 2 for bad arguments and 1 for an
// unreadable SVG or a failed write.
int main(int argc, char* argv[])
{
    // This is set before QGuiApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: lunopochta-iconrender <icon.svg> <output folder> <size> [size ...]\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "lunopochta-iconrender: %s is not an SVG picture\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        // toInt gives 0 for text that is not a number, so the check below rejects it too.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "lunopochta-iconrender: %s is not a size\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // With no target rectangle the picture is scaled to fill the whole size-by-size image.
        svg.render(&painter);
        painter.end();
        const QString folder = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/%1x%1").arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/lunopochta.png"))) {
            std::fprintf(stderr, "lunopochta-iconrender: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
