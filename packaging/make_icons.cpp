// Makes the installed icons from the program's own 32 x 32 icon: PNGs of 16, 32, 48 and 64 pixels
// and a scalable SVG of the same pixels.
// Usage: queltan_make_icons ICON.xpm OUTDIR  (writes OUTDIR/NxN.png and OUTDIR/scalable.svg)
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

namespace {

// One square a pixel, runs of a colour in a row joined into one rectangle; crisp edges keep it pixel art.
bool write_svg(const QImage& icon, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << icon.width() << "\" height=\"" << icon.height()
        << "\" viewBox=\"0 0 " << icon.width() << ' ' << icon.height() << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width();) {
            const QRgb colour = icon.pixel(x, y);
            int end = x + 1;
            while (end < icon.width() && icon.pixel(end, y) == colour)
                ++end;
            if (qAlpha(colour) != 0)
                out << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
                    << QColor(colour).name() << "\"/>\n";
            x = end;
        }
    }
    out << "</svg>\n";
    return out.status() == QTextStream::Ok && file.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON.xpm OUTDIR\n", argv[0]);
        return 2;
    }
    const QImage icon = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull())
        return 1;
    const QString out_dir = QString::fromLocal8Bit(argv[2]);
    for (int size : {16, 32, 48, 64}) {
        // Whole multiples keep the pixel art crisp; other sizes are smoothed.
        const bool multiple = size % icon.width() == 0;
        const QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio,
                                          multiple ? Qt::FastTransformation : Qt::SmoothTransformation);
        if (!scaled.save(QString("%1/%2x%2.png").arg(out_dir).arg(size), "PNG"))
            return 1;
    }
    return write_svg(icon, out_dir + "/scalable.svg") ? 0 : 1;
}
