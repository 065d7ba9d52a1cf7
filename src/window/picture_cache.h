#pragma once

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStyle>

#include <optional>

namespace queltan {

// The window's one store of the pictures it paints in place of its controls: a row of eight boxes in
// one of its 256 patterns of checks, a single box, or a row label with one of its 256 texts, so a
// page step mostly blits 64 small pictures. A picture is found by everything that changes what its
// control would paint itself; the window forgets them all when the style, palette, font, screen or
// its activation changes, so at most a few hundred are kept (some 4 MB).
class PictureCache {
public:
    enum class Kind : quint8 { box, box_row, label };

    struct Key {
        Kind kind;
        QStyle::State state;       // a box's style state; a box row's, less the check
        int checks = 0;            // a box row's: bit c for column c
        QString text;              // a label's
        std::optional<QFont> font; // a label's
        QSize size;
        qreal ratio;
        QPalette::ColorGroup group; // active, inactive or disabled: the colours the control paints in
        Qt::LayoutDirection direction;

        bool operator==(const Key&) const = default;
    };

    // The picture for `key`; the first time, `draw` paints it on a picture of the key's size and pixel
    // ratio filled with `background` (transparent unless told; an opaque colour makes an opaque
    // picture, which draws as a plain copy), and may itself use pictures. Valid until the next call.
    template <typename Draw>
    const QPixmap& picture(const Key& key, const Draw& draw, const QColor& background = Qt::transparent)
    {
        auto found = pictures_.constFind(key);
        if (found == pictures_.cend()) {
            QPixmap pixmap(key.size * key.ratio);
            pixmap.setDevicePixelRatio(key.ratio);
            pixmap.fill(background);
            QPainter painter(&pixmap);
            draw(painter);
            painter.end();
            found = pictures_.insert(key, pixmap);
        }
        return *found;
    }

    void forget() { pictures_.clear(); }

private:
    QHash<Key, QPixmap> pictures_;
};

size_t qHash(const PictureCache::Key& key, size_t seed = 0);

} // namespace queltan
