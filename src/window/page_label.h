#pragma once

#include <QHash>
#include <QLabel>
#include <QPixmap>

class QPainter;

namespace queltan {

// Paints the window's labels, which the window draws first so that the boxes and buttons, which the
// design lays a pixel over some labels, stand above them. A row label shows one of at most 256 texts:
// those are drawn from cached pictures, made once each, as a page step redraws all 32.
class LabelPainter {
public:
    // Draws `label` as a plain opaque label draws itself; `cached` keeps its picture for next time.
    void paint(QPainter& painter, const QLabel& label, bool cached);
    void forget_pictures() { pictures_.clear(); }

    struct Key {
        QString text;
        QSize size;
        qreal ratio;

        bool operator==(const Key&) const = default;
    };

private:
    QHash<Key, QPixmap> pictures_;
};

// A label of the page: a standard label for its text and for assistive technology, painted by the
// window (see LabelPainter). Whatever may change its look asks the window to repaint its area.
class PageLabel : public QLabel {
    Q_OBJECT
public:
    PageLabel(QWidget* parent, LabelPainter& pictures);

    // Sets the text and has the window repaint it. False when the label showed that text already.
    bool show_text(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override { }

private:
    LabelPainter& pictures_;
};

} // namespace queltan
