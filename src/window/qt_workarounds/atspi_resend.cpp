// The AT-SPI re-send: a name or description change sent again, as the AT-SPI event is defined, over
// the bridge's own connection (see the table in qt_workarounds.h).
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QVersionNumber>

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

QString bridge_connection_name() { return QStringLiteral("a11y"); }

bool bridge_drops_text_changes()
{
    // Qt's bridge (src/gui/accessible/linux/atspiadaptor.cpp) sent a reference to the object as the
    // content of a name or description change through Qt 6.4 at least (6.4.2 does); 6.8 sends the new
    // text, as AT-SPI defines the event (6.8.2 does). The releases between are given the copy: a
    // screen reader merges a second change with the same text, but drops one without text.
    static const bool drops = [] {
        const QVersionNumber running = QLibraryInfo::version();
        const bool before_fix = running < QVersionNumber(6, 8);
        qCDebug(qt_log, "Qt %s: name and description changes %s", qPrintable(running.toString()),
                before_fix ? "are sent again with their text" : "go as Qt sends them, with their text");
        return before_fix;
    }();
    return drops;
}

bool send_text_change(QAccessibleInterface* accessible, QAccessible::Event kind)
{
    // The connection Qt's AT-SPI bridge opened to the accessibility bus, found by the name Qt gives it.
    const QDBusConnection bus(bridge_connection_name());
    if (!bus.isConnected()) { // another bridge, or none yet
        qCDebug(qt_log, "no connection of Qt's bridge to the accessibility bus: Qt's own change event instead");
        return false;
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
    if (!bus.send(change)) {
        qCWarning(qt_log, "sending a text change over the accessibility bus failed: %s",
                  qPrintable(bus.lastError().message()));
        return false;
    }
    return true;
}

} // namespace queltan::qt_workarounds
