#pragma once

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStyle>

#include <array>
#include <optional>
#include <utility>

namespace queltan {

// The window's one store of the pictures it paints in place of its controls: a row of eight boxes in
// one of its 256 patterns of checks (and the opaque part of it that only background lies under), a
// single box, a row label with one of its 256 texts, or one of the last addresses, so a page step
// mostly copies 65 small pictures. A picture is found by everything that changes what its control
// would paint itself; the window forgets them all when the style, palette, font, screen or its
// activation changes, so at most some hundreds are kept (some 8 MB).
class PictureCache {
public:
    enum class Kind : quint8 { box, box_row, box_row_part, box_row_edges, label };

    struct Key {
        Kind kind;
        QStyle::State state;       // a box's style state; a box row's, less the check
        int checks = 0;            // a box row's: bit c for column c
        QRect part;                // a box row part's or its edges', in the row's picture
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
        if (found == pictures_.cend())
            found = make(key, draw, background);
        return *found;
    }

    // The picture for `key` as picture() makes it, but only from the second time `key` is asked for:
    // nullptr the first time, when the caller paints without a picture. A start-up's page and a
    // page seen once keep no pictures (some 370 KB a page), and a first sight paints no picture it
    // would only blit once.
    template <typename Draw>
    const QPixmap* picture_if_seen(const Key& key, const Draw& draw, const QColor& background = Qt::transparent)
    {
        auto found = pictures_.constFind(key);
        if (found != pictures_.cend())
            return &*found;
        if (!seen_.contains(key)) {
            seen_.insert(key);
            return nullptr;
        }
        seen_.remove(key);
        return &*make(key, draw, background);
    }

    // As picture_if_seen(), for what shows one of thousands of texts (the address): only the last
    // keys asked for are remembered, and their pictures kept (at most some 140 KB), as a user goes
    // back and forth among a few pages.
    template <typename Draw>
    const QPixmap* recent_picture_if_seen(const Key& key, const Draw& draw, const QColor& background = Qt::transparent)
    {
        for (auto& [known, pixmap] : recent_) {
            if (!known || *known != key)
                continue;
            if (pixmap.isNull())
                pixmap = drawn(key, draw, background);
            return &pixmap;
        }
        recent_[next_recent_] = {key, QPixmap()};
        next_recent_ = (next_recent_ + 1) % recent_.size();
        return nullptr;
    }

    // The picture for `key` if one has been made or stored, else nullptr.
    const QPixmap* find(const Key& key) const
    {
        const auto found = pictures_.constFind(key);
        return found == pictures_.cend() ? nullptr : &*found;
    }

    // Keeps `pixmap` (which may be a null pixmap, for "none") as the picture for `key`.
    const QPixmap& store(const Key& key, const QPixmap& pixmap) { return *pictures_.insert(key, pixmap); }

    void forget()
    {
        pictures_.clear();
        seen_.clear();
        recent_ = {};
    }

private:
    template <typename Draw> static QPixmap drawn(const Key& key, const Draw& draw, const QColor& background)
    {
        QPixmap pixmap(key.size * key.ratio);
        pixmap.setDevicePixelRatio(key.ratio);
        pixmap.fill(background);
        QPainter painter(&pixmap);
        draw(painter);
        painter.end();
        return pixmap;
    }

    template <typename Draw>
    QHash<Key, QPixmap>::const_iterator make(const Key& key, const Draw& draw, const QColor& background)
    {
        return pictures_.insert(key, drawn(key, draw, background));
    }

    QHash<Key, QPixmap> pictures_;
    QSet<Key> seen_;                                                  // asked for once, not made
    std::array<std::pair<std::optional<Key>, QPixmap>, 32> recent_{}; // the oldest is overwritten
    std::size_t next_recent_ = 0;
};

size_t qHash(const PictureCache::Key& key, size_t seed = 0);

} // namespace queltan
