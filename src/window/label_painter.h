#pragma once

#include "window/picture_cache.h"

class QLabel;
class QPixmap;
class QPainter;

namespace queltan {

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
    void paint(QPainter& painter, const QLabel& label, Keep keep);

private:
    // The picture of `label` with its text, once that text has been painted before.
    const QPixmap* kept_picture(const QLabel& label, Keep keep);

    PictureCache& cache_;
};

} // namespace queltan
