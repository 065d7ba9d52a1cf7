#include "window/accessibility.h"

#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QLineEdit>

#include "window/bit_box.h"
#include "window/editor_window.h"
#include "window/page_label.h"
#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan {
namespace {

class BitBoxAccessible : public QAccessibleWidget {
public:
    BitBoxAccessible(BitBox* box, EditorWindow* window)
        : QAccessibleWidget(box, QAccessible::CheckBox), box_(box), window_(window)
    { }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: return window_->box_name(box_->index());
        case QAccessible::Description: return row_label()->text();
        default: return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = box_->isChecked();
        return state;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto relations = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(row_label()))
                relations.append({label, QAccessible::Labelled});
        }
        return relations;
    }

    // Toggling goes through the box's own toggle(), which the window hears as any other change.
    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (box_->isEnabled())
                box_->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QLabel* row_label() const { return window_->chars(box_->index() / row_bits); }

    BitBox* box_;
    EditorWindow* window_;
};

// The window. A screen reader finds what a mouse press hit by asking the window's children in turn
// whether they hold the point, each question a round trip to this program; with the grid first, a
// press on a button was found after some 300 children, twice a click (press and release), which
// took seconds. The window's own controls come first, then the grid's boxes and row labels.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(EditorWindow* window) : QAccessibleWidget(window, QAccessible::Window) { }

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> all = children();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QObject* object = child ? child->object() : nullptr;
        if (!object || !object->isWidgetType())
            return -1;
        return static_cast<int>(children().indexOf(static_cast<QWidget*>(object)));
    }

private:
    QList<QWidget*> children() const
    {
        const auto* window = static_cast<const EditorWindow*>(widget());
        QList<QWidget*> controls;
        QList<QWidget*> grid;
        for (QObject* object : window->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // As Qt's own list: no dialogs (they are windows), no focus frame a style may add.
            if (!child || child->isWindow() || qobject_cast<QFocusFrame*>(child))
                continue;
            const bool in_grid =
                qobject_cast<BitBox*>(child) || (qobject_cast<QLabel*>(child) && child != window->lbl_addr());
            (in_grid ? grid : controls).append(child);
        }
        return controls + grid;
    }
};

QAccessibleInterface* editor_interfaces(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("QLineEdit")) {
        if (auto* field = qobject_cast<QLineEdit*>(object))
            return qt_workarounds::line_edit_interface(field);
    } else if (auto* box = qobject_cast<BitBox*>(object)) {
        if (auto* window = qobject_cast<EditorWindow*>(box->parentWidget()))
            return new BitBoxAccessible(box, window);
    } else if (auto* window = qobject_cast<EditorWindow*>(object)) {
        return new WindowAccessible(window);
    }
    return nullptr;
}

// A box without focus or a label: what a screen reader notes but does not speak. Their check and name
// changes are held back during a page step.
bool in_background(QAccessibleEvent* event)
{
    const bool checked = event->type() == QAccessible::StateChanged &&
        static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
    if (!(checked || event->type() == QAccessible::NameChanged))
        return false;
    const QObject* object = event->object();
    if (const auto* box = qobject_cast<const BitBox*>(object))
        return !box->hasFocus();
    return qobject_cast<const PageLabel*>(object) != nullptr;
}

} // namespace

void hold_grid_changes() { qt_workarounds::hold_events(in_background); }

void install_accessibility()
{
    static const bool installed = (QAccessible::installFactory(editor_interfaces), true);
    (void)installed;
}

void tell_text_changed(QObject* object, QAccessible::Event kind)
{
    if (!QAccessible::isActive())
        return;
    if (qt_workarounds::send_text_change(object, kind))
        return;
    QAccessibleEvent event(object, kind); // Qt's own event is all there is
    QAccessible::updateAccessibility(&event);
}

} // namespace queltan
