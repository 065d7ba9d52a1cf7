#include "window/accessibility.h"

#include <QAccessibleWidget>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "window/bit_box.h"
#include "window/editor_window.h"

namespace queltan {
namespace {

// An AT-SPI object reference: the bus name of the application and the object's path.
struct AtspiReference {
    QString bus;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& out, const AtspiReference& reference)
{
    out.beginStructure();
    out << reference.bus << reference.path;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, AtspiReference& reference)
{
    in.beginStructure();
    in >> reference.bus >> reference.path;
    in.endStructure();
    return in;
}

} // namespace
} // namespace queltan

Q_DECLARE_METATYPE(queltan::AtspiReference)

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

void tell_text_changed(QObject* object, QAccessible::Event kind)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    if (!accessible)
        return;
    // The connection Qt's AT-SPI bridge opened to the accessibility bus, found by the name Qt gives it.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected()) { // another bridge, or none yet: Qt's own event is all there is
        QAccessibleEvent event(object, kind);
        QAccessible::updateAccessibility(&event);
        return;
    }
    static const QMetaType registered = qDBusRegisterMetaType<AtspiReference>();
    (void)registered;
    static const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    const bool name = kind == QAccessible::NameChanged;
    QDBusMessage change =
        QDBusMessage::createSignal(prefix + QString::number(QAccessible::uniqueId(accessible)),
                                   QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    const QString text = accessible->text(name ? QAccessible::Name : QAccessible::Description);
    change.setArguments({name ? QStringLiteral("accessible-name") : QStringLiteral("accessible-description"), 0, 0,
                         QVariant::fromValue(QDBusVariant(text)),
                         QVariant::fromValue(AtspiReference{bus.baseService(), QDBusObjectPath(prefix + "root")})});
    bus.send(change);
}

} // namespace queltan
