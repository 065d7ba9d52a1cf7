#include "window/accessibility.h"

#include <QAccessibleWidget>

#include "window/bit_box.h"
#include "window/editor_window.h"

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

QAccessibleInterface* editor_interfaces(const QString&, QObject* object)
{
    if (auto* box = qobject_cast<BitBox*>(object)) {
        if (auto* window = qobject_cast<EditorWindow*>(box->parentWidget()))
            return new BitBoxAccessible(box, window);
    } else if (auto* window = qobject_cast<EditorWindow*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void install_accessibility()
{
    static const bool installed = (QAccessible::installFactory(editor_interfaces), true);
    (void)installed;
}

} // namespace queltan
