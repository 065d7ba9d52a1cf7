// Makes the installed icons, PNGs of 16, 32, 48 and 64 pixels, from the program's own 32 x 32 icon.
// Usage: queltan_make_icons ICON.xpm OUTDIR  (writes OUTDIR/NxN.png)
#include <QImage>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON.xpm OUTDIR\n", argv[0]);
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull())
        return 1;
    for (int size : {16, 32, 48, 64}) {
        // Whole multiples keep the pixel art crisp; other sizes are smoothed.
        const bool multiple = size % icon.width() == 0;
        const QImage scaled = icon.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(size, size, Qt::IgnoreAspectRatio,
                                          multiple ? Qt::FastTransformation : Qt::SmoothTransformation);
        const QString path = QString("%1/%2x%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        if (!scaled.save(path, "PNG"))
            return 1;
    }
    return 0;
}
