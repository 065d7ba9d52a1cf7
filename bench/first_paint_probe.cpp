// Loaded into a Qt program with LD_PRELOAD: ends the process as soon as its first window has been
// painted and the picture has reached the X server, so a parent can time start-up as a user meets it.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

class FirstPaint : public QObject {
    Q_OBJECT
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow()) {
                seen_ = true;
                // After this paint, its children's and the flush to the window; then a round trip
                // makes sure the server has it.
                QTimer::singleShot(0, [] {
                    QGuiApplication::sync();
                    ::_exit(0);
                });
            }
        }
        return false;
    }

private:
    bool seen_ = false;
};

void watch_first_paint() { QCoreApplication::instance()->installEventFilter(new FirstPaint); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch_first_paint)

#include "first_paint_probe.moc"
