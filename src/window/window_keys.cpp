#include "window/window_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QShortcutEvent>

namespace queltan {
namespace {

// Runs the action in place of the button's own handling of its shortcut.
class KeyRunner : public QObject {
public:
    KeyRunner(QAbstractButton& button, std::function<void()> action) : QObject(&button), action_(std::move(action))
    {
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        // A clash is left to Qt, which tells it by moving the focus; there is none in this window.
        if (shortcut->isAmbiguous() || shortcut->key() != static_cast<QAbstractButton*>(watched)->shortcut())
            return false;
        action_();
        return true;
    }

private:
    std::function<void()> action_;
};

} // namespace

void add_window_key(QAbstractButton& button, const QKeySequence& key, std::function<void()> action)
{
    // A widget's shortcut repeats while its key is held, as the window system repeats it.
    button.setShortcut(key);
    new KeyRunner(button, std::move(action));
    button.setToolTip(QStringLiteral("%1 (%2)").arg(button.toolTip(), key.toString(QKeySequence::NativeText)));
}

} // namespace queltan
