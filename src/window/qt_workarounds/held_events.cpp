// The held grid changes: accessibility events held back through Qt's update handler and sent once
// the page is still (see the table in qt_workarounds.h).
#include <chrono>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan::qt_workarounds {
namespace {

// The events being held back, what picks them, and the update handler that was in place.
struct Held {
    bool holding = false;
    bool (*picks)(QAccessibleEvent*) = nullptr;
    QAccessible::UpdateHandler previous = nullptr;
    std::vector<std::pair<QPointer<QObject>, QAccessible::Event>> changes;
    QSet<std::pair<const QObject*, int>> known; // the changes held, to hold each once
    std::chrono::steady_clock::time_point last_step;
};

// How long the page must stay still before its changes are told: time for a screen reader to take a
// step's announcement first (it has it within a tenth of a second when nothing stands before it), and
// for a quick run of steps, a double click or a held key, to be told once at its end.
constexpr std::chrono::milliseconds quiet_time{500};

Held& held()
{
    static Held state;
    return state;
}

void pass_on(QAccessibleEvent* event)
{
    if (QAccessible::UpdateHandler previous = held().previous) {
        previous(event);
        return;
    }
    // Without a handler, updateAccessibility hands the event to the bridge.
    const QAccessible::UpdateHandler mine = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(mine);
}

void add(QObject* object, QAccessible::Event kind)
{
    Held& state = held();
    if (!state.known.contains({object, kind})) {
        state.known.insert({object, kind});
        state.changes.emplace_back(object, kind);
    }
}

void release();

void hold_event(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus) {
        // What the focus lands on is read whole now: it, and every object a client keeps, must be
        // up to date first.
        release();
        QAccessible::updateAccessibility(event);
    } else if (held().picks(event)) {
        add(event->object(), event->type());
    } else {
        pass_on(event);
    }
}

void release()
{
    Held& state = held();
    QAccessible::installUpdateHandler(state.previous);
    state.holding = false;
    const auto changes = std::exchange(state.changes, {});
    state.known.clear();
    // What the bridge sends is read from the object now: a box's current state, a label's text.
    for (const auto& [object, kind] : changes) {
        if (!object)
            continue;
        if (kind == QAccessible::StateChanged) {
            QAccessible::State checked;
            checked.checked = true;
            QAccessibleStateChangeEvent event(object, checked);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleEvent event(object, kind);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void release_when_quiet(std::chrono::milliseconds wait)
{
    QTimer::singleShot(wait, QCoreApplication::instance(), [] {
        if (!held().holding) // released early, by a focus change
            return;
        const auto still = std::chrono::steady_clock::now() - held().last_step;
        if (still < quiet_time)
            release_when_quiet(std::chrono::ceil<std::chrono::milliseconds>(quiet_time - still));
        else
            release();
    });
}

} // namespace

void hold_also(QObject* object, QAccessible::Event kind)
{
    if (held().holding)
        add(object, kind);
}

void hold_events(bool (*picks)(QAccessibleEvent* event))
{
    if (!QAccessible::isActive())
        return;
    Held& state = held();
    state.last_step = std::chrono::steady_clock::now();
    if (state.holding)
        return;
    state.holding = true;
    state.picks = picks;
    state.previous = QAccessible::installUpdateHandler(hold_event);
    release_when_quiet(quiet_time);
}

} // namespace queltan::qt_workarounds
