// The AT-SPI re-send: a name or description change sent again, as the AT-SPI event is defined, over
// the bridge's own connection (see the table in qt_workarounds.h).
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan::qt_workarounds {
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
} // namespace queltan::qt_workarounds

Q_DECLARE_METATYPE(queltan::qt_workarounds::AtspiReference)

namespace queltan::qt_workarounds {

Q_LOGGING_CATEGORY(qt_log, "queltan.qt", QtInfoMsg)

bool bridge_drops_text_changes() { return true; }

bool send_text_change(QObject* object, QAccessible::Event kind)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    if (!accessible)
        return false;
    // The connection Qt's AT-SPI bridge opened to the accessibility bus, found by the name Qt gives it.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected()) // another bridge, or none yet
        return false;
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
    return true;
}

} // namespace queltan::qt_workarounds
