// The AT-SPI re-send: a name or description change sent again, as the AT-SPI event is defined, over
// the bridge's own connection (see the table in qt_workarounds.h).
#include <utility>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QList>
#include <QObject>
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

// Whether anyone on the accessibility bus listens for name and description changes, as the bus's
// registry lists the events each client listens for (Qt's bridge asks it the same for its own
// events): asked once, then kept up to date from the registry's signals. A change nobody listens for
// is not sent, so with the bus up and no screen reader a step sends nothing.
class Listeners : public QObject {
    Q_OBJECT
public:
    explicit Listeners(QDBusConnection bus) : bus_(std::move(bus))
    {
        for (const char* signal : {"EventListenerRegistered", "EventListenerDeregistered"}) {
            bus_.connect(registry(), registry_path(), registry_interface(), QString::fromLatin1(signal), this,
                         SLOT(changed(QDBusMessage)));
        }
        const QDBusMessage reply = bus_.call(
            QDBusMessage::createMethodCall(registry(), registry_path(), registry_interface(), "GetRegisteredEvents"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCDebug(qt_log, "the accessibility registry lists no listeners: text changes are always sent");
            known_ = false;
            return;
        }
        const QDBusArgument events = reply.arguments().constFirst().value<QDBusArgument>();
        events.beginArray();
        while (!events.atEnd()) {
            QString client, event;
            events.beginStructure();
            events >> client >> event;
            events.endStructure();
            if (hears_text_changes(event))
                listening_.append({client, event});
        }
        events.endArray();
    }

    bool anyone() const { return !known_ || !listening_.isEmpty(); }

private slots:
    void changed(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 2 || !hears_text_changes(arguments[1].toString()))
            return;
        const std::pair<QString, QString> listener{arguments[0].toString(), arguments[1].toString()};
        if (message.member() == QLatin1String("EventListenerRegistered"))
            listening_.append(listener);
        else
            listening_.removeOne(listener);
    }

private:
    static QString registry() { return QStringLiteral("org.a11y.atspi.Registry"); }
    static QString registry_path() { return QStringLiteral("/org/a11y/atspi/registry"); }
    static QString registry_interface() { return QStringLiteral("org.a11y.atspi.Registry"); }

    // Whether a listener for `event` hears "object:property-change:accessible-name" or its description
    // sibling: an event names a class of events and all below it. Screen readers name them either so
    // or as their D-Bus signals ("Object:PropertyChange:accessible-name").
    static bool hears_text_changes(QString event)
    {
        event = event.toLower().remove(QLatin1Char('-'));
        while (event.endsWith(QLatin1Char(':')))
            event.chop(1);
        return event.isEmpty() || event == QLatin1String("object") || event == QLatin1String("object:propertychange") ||
            event.startsWith(QLatin1String("object:propertychange:accessiblename")) ||
            event.startsWith(QLatin1String("object:propertychange:accessibledescription"));
    }

    QDBusConnection bus_;
    bool known_ = true;
    QList<std::pair<QString, QString>> listening_; // (client, event), once a registration
};

namespace {

// Sends "object:property-change" for the name or description of `accessible`, with its new text as
// the content or without it; see send_text_change.
bool send_property_change(QAccessibleInterface* accessible, QAccessible::Event kind, bool with_text)
{
    // The connection Qt's AT-SPI bridge opened to the accessibility bus, found by the name Qt gives it.
    const QDBusConnection bus(bridge_connection_name());
    if (!bus.isConnected()) { // another bridge, or none yet
        qCDebug(qt_log, "no connection of Qt's bridge to the accessibility bus: Qt's own change event instead");
        return false;
    }
    static Listeners* const listeners = new Listeners(bus); // as long as the program runs
    if (!listeners->anyone())
        return true; // told to everyone who listens: no one
    static const QMetaType registered = qDBusRegisterMetaType<AtspiReference>();
    (void)registered;
    static const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    const bool name = kind == QAccessible::NameChanged;
    const AtspiReference root{bus.baseService(), QDBusObjectPath(prefix + "root")};
    const QString path = prefix + QString::number(QAccessible::uniqueId(accessible));
    QDBusMessage change = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("PropertyChange"));
    // Without the text, the content is the object itself, as Qt before 6.8 sends it.
    const QVariant content = with_text
        ? QVariant::fromValue(QDBusVariant(accessible->text(name ? QAccessible::Name : QAccessible::Description)))
        : QVariant::fromValue(
              QDBusVariant(QVariant::fromValue(AtspiReference{bus.baseService(), QDBusObjectPath(path)})));
    change.setArguments({name ? QStringLiteral("accessible-name") : QStringLiteral("accessible-description"), 0, 0,
                         content, QVariant::fromValue(root)});
    if (!bus.send(change)) {
        qCWarning(qt_log, "sending a text change over the accessibility bus failed: %s",
                  qPrintable(bus.lastError().message()));
        return false;
    }
    return true;
}

} // namespace

bool send_text_change(QAccessibleInterface* accessible, QAccessible::Event kind)
{
    return send_property_change(accessible, kind, true);
}

bool send_text_dropped(QAccessibleInterface* accessible, QAccessible::Event kind)
{
    return send_property_change(accessible, kind, false);
}

} // namespace queltan::qt_workarounds

#include "atspi_resend.moc"
