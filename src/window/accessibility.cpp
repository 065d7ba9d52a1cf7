#include "window/accessibility.h"

#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSet>

#include "window/bit_box.h"
#include "window/page_label.h"
#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan {
namespace {

class BitBoxAccessible : public QAccessibleWidget {
public:
    explicit BitBoxAccessible(BitBox* box) : QAccessibleWidget(box, QAccessible::CheckBox), box_(box) { }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: return box_->spoken_name();
        case QAccessible::Description: return box_->row_label() ? box_->row_label()->shown_text() : QString();
        default: return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = box_->shows_checked();
        return state;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto relations = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled && box_->row_label()) {
            box_->row_label()->bring_up_to_date(); // its own interface reads the real label
            if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(box_->row_label()))
                relations.append({label, QAccessible::Labelled});
        }
        return relations;
    }

    // Toggling goes through the box's own toggle(), which the window hears as any other change.
    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            box_->bring_up_to_date();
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
    BitBox* box_;
};

// A widget whose accessible children are the widgets `children()` lists, in its order.
class ListedChildrenAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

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
    virtual QList<QWidget*> children() const = 0;
};

// The window. A screen reader finds what a mouse press hit by asking the window's children in turn
// whether they hold the point, each question a round trip to this program; with the grid first, a
// press on a button was found after some 300 children, twice a click (press and release), which
// took seconds. The window's own controls come first, then the grid's boxes and row labels (the
// labels that describe a box).
class WindowAccessible : public ListedChildrenAccessible {
public:
    explicit WindowAccessible(QWidget* window) : ListedChildrenAccessible(window, QAccessible::Window) { }

private:
    QList<QWidget*> children() const override
    {
        QList<QWidget*> controls;
        QList<QWidget*> grid;
        QSet<const QWidget*> row_labels;
        for (const BitBox* box : widget()->findChildren<BitBox*>(Qt::FindDirectChildrenOnly))
            row_labels.insert(box->row_label());
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // As Qt's own list: no dialogs (they are windows), no focus frame a style may add.
            if (!child || child->isWindow() || qobject_cast<QFocusFrame*>(child))
                continue;
            const bool in_grid = qobject_cast<BitBox*>(child) || row_labels.contains(child);
            (in_grid ? grid : controls).append(child);
        }
        return controls + grid;
    }
};

// A message box: an alert named by its title, whose message is its description. Some screen readers
// read only the labels of three words or more inside an alert (Orca 48: "Save done!" went unread);
// every one reads an alert's description. The label that shows the message is left out of the
// box's children, or a screen reader that reads both would say the message twice (Orca 43 does).
class MessageAccessible : public ListedChildrenAccessible {
public:
    explicit MessageAccessible(QMessageBox* box) : ListedChildrenAccessible(box, QAccessible::AlertMessage), box_(box)
    { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description && box_->accessibleDescription().isEmpty())
            return box_->text();
        return QAccessibleWidget::text(kind);
    }

private:
    QList<QWidget*> children() const override
    {
        QList<QWidget*> shown;
        for (QObject* object : box_->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden())
                continue;
            if (auto* label = qobject_cast<QLabel*>(child); label && label->text() == box_->text())
                continue;
            shown.append(child);
        }
        return shown;
    }

    QMessageBox* box_;
};

// The boxes `label` describes.
QList<BitBox*> described_boxes(QWidget* label)
{
    QList<BitBox*> boxes;
    if (QWidget* parent = label->parentWidget()) {
        for (BitBox* box : parent->findChildren<BitBox*>(Qt::FindDirectChildrenOnly)) {
            if (box->row_label() == label)
                boxes.append(box);
        }
    }
    return boxes;
}

// The window that holds the boxes.
QPointer<QWidget>& grid_window()
{
    static QPointer<QWidget> window;
    return window;
}

QAccessibleInterface* editor_interfaces(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("QLineEdit")) {
        if (auto* field = qobject_cast<QLineEdit*>(object))
            return qt_workarounds::line_edit_interface(field);
    } else if (auto* box = qobject_cast<BitBox*>(object)) {
        return new BitBoxAccessible(box);
    } else if (auto* message = qobject_cast<QMessageBox*>(object)) {
        return new MessageAccessible(message);
    } else if (object && object == grid_window()) {
        return new WindowAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// A box without focus or a label: what a screen reader notes but does not speak. Their check and name
// changes are held back during a page step; a row label's new text is the new description of its
// boxes, whose change is held too (a screen reader that keeps descriptions would keep old values).
bool in_background(QAccessibleEvent* event)
{
    const bool checked = event->type() == QAccessible::StateChanged &&
        static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
    if (!(checked || event->type() == QAccessible::NameChanged))
        return false;
    QObject* object = event->object();
    if (const auto* box = qobject_cast<const BitBox*>(object))
        return !box->hasFocus();
    if (!qobject_cast<const PageLabel*>(object))
        return false;
    for (BitBox* box : described_boxes(static_cast<QWidget*>(object))) {
        if (!box->hasFocus()) // the focused box's description is told with the step's announcement
            qt_workarounds::hold_also(box, QAccessible::DescriptionChanged);
    }
    return true;
}

} // namespace

void hold_grid_changes() { qt_workarounds::hold_events(in_background); }

void install_accessibility(QWidget& window)
{
    static const bool installed = (QAccessible::installFactory(editor_interfaces), true);
    (void)installed;
    grid_window() = &window;
}

void tell_text_changed(QObject* object, QAccessible::Event kind)
{
    if (!QAccessible::isActive())
        return;
    if (qt_workarounds::bridge_drops_text_changes() && qt_workarounds::send_text_change(object, kind))
        return;
    QAccessibleEvent event(object, kind);
    QAccessible::updateAccessibility(&event);
}

void retell_text_changed(QObject* object, QAccessible::Event kind)
{
    if (QAccessible::isActive() && qt_workarounds::bridge_drops_text_changes())
        qt_workarounds::send_text_change(object, kind);
}

} // namespace queltan
