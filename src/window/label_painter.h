#pragma once

#include <QPainter>
#include <QPixmap>

#include "window/picture_cache.h"

namespace queltan {

class PageLabel;

// Paints the window's labels, which the window draws first so that the boxes and buttons, which the
// design lays a pixel over some labels, stand above them. A row label shows one of at most 256 texts:
// those are drawn from pictures in the window's cache, made once each from a text's second showing
// on, as a page step redraws all 32.
class LabelPainter {
public:
    // Which pictures of a label's texts are worth keeping: of every text, or of the last few only.
    enum class Keep { every, recent };

    explicit LabelPainter(PictureCache& cache) : cache_(cache) { }

    // Draws `label` as a plain label draws itself on the window's background.
    void paint(QPainter& painter, const PageLabel& label, Keep keep);

private:
    // The picture of `label` with its text, once that text has been painted before.
    const QPixmap* kept_picture(const PageLabel& label, Keep keep);

    PictureCache& cache_;
};

} // namespace queltan
