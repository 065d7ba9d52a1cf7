// What the window tells assistive technology, recorded as Qt's real AT-SPI bridge would be handed it:
// the window on an X server, with Qt's accessibility active on an accessibility bus of the test's own
// (see tests/CMakeLists.txt, which runs this under a private session bus and Xvfb).
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLineEdit>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "gui_fixture.h"
#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan::testing {
namespace {

QAccessibleInterface* accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }
QAccessibleInterface* accessible(const BitCell& box) { return box.accessible(); }
template <typename Control> QString name_of(const Control& control)
{
    return accessible(control)->text(QAccessible::Name);
}
template <typename Control> QString description_of(const Control& control)
{
    return accessible(control)->text(QAccessible::Description);
}

// What arrives on the accessibility bus as a name or description change: the property and its text,
// and, apart, the changes without a text (which have a client drop what it kept) by their object.
// Registered, it tells the bus's registry that it listens, as a screen reader does (in the D-Bus form
// Orca uses); otherwise it only overhears.
class BusListener : public QObject {
    Q_OBJECT
public:
    enum class Registration { registered, none };

    explicit BusListener(QDBusConnection bus, Registration registration = Registration::registered)
        : bus_(std::move(bus)), registered_(registration == Registration::registered)
    {
        connected = bus_.connect(QString(), QString(), QString(), QStringLiteral("PropertyChange"), this,
                                 SLOT(heard(QDBusMessage)));
        if (registered_) {
            QDBusMessage call = registry_call(QStringLiteral("RegisterEvent"));
            call.setArguments({event(), QStringList(), bus_.baseService()});
            connected = connected && bus_.call(call).type() == QDBusMessage::ReplyMessage;
        }
    }
    ~BusListener() override
    {
        if (registered_) {
            QDBusMessage call = registry_call(QStringLiteral("DeregisterEvent"));
            call.setArguments({event()});
            bus_.call(call);
        }
        bus_.disconnect(QString(), QString(), QString(), QStringLiteral("PropertyChange"), this,
                        SLOT(heard(QDBusMessage)));
    }
    bool connected = false;
    std::vector<std::pair<QString, QString>> changes; // (property, text)
    std::vector<std::pair<QString, QString>> drops;   // (property, object path)
    std::vector<bool> with_text;                      // of every change in turn, whether it had a text

public slots:
    void heard(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 4)
            return;
        const QVariant data = arguments[3].value<QDBusVariant>().variant();
        with_text.push_back(data.typeId() == QMetaType::QString);
        if (with_text.back())
            changes.emplace_back(arguments[0].toString(), data.toString());
        else
            drops.emplace_back(arguments[0].toString(), message.path());
    }

private:
    static QString event() { return QStringLiteral("Object:PropertyChange:accessible-name"); }
    static QDBusMessage registry_call(const QString& method)
    {
        return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                              QStringLiteral("/org/a11y/atspi/registry"),
                                              QStringLiteral("org.a11y.atspi.Registry"), method);
    }

    QDBusConnection bus_;
    bool registered_;
};

// Every event the window hands to Qt's accessibility, as Qt's update handler sees it (the bridge
// would be handed the same).
struct Told {
    QAccessibleInterface* accessible; // a widget's, or a box's or label's of the page
    QAccessible::Event type;
};

std::vector<Told>& told()
{
    static std::vector<Told> events;
    return events;
}

void record(QAccessibleEvent* event) { told().push_back({event->accessibleInterface(), event->type()}); }

template <typename Control> int times_told(const Control& control, QAccessible::Event type)
{
    QAccessibleInterface* told_of = accessible(control);
    return static_cast<int>(std::count_if(told().begin(), told().end(),
                                          [&](const Told& t) { return t.accessible == told_of && t.type == type; }));
}

// The object path of an accessible interface on the accessibility bus.
QString path_of(QAccessibleInterface* accessible)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(accessible));
}

// Whether a name or description change goes over the bridge's bus connection rather than through Qt
// (a test before may have closed that connection).
bool resent_over_bus()
{
    return qt_workarounds::bridge_drops_text_changes() &&
        QDBusConnection(qt_workarounds::bridge_connection_name()).isConnected();
}

// As when a screen reader listens: every event is taken, and recorded.
class RecordingTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        told().clear();
        previous_ = QAccessible::installUpdateHandler(record);
    }
    void TearDown() override
    {
        QAccessible::installUpdateHandler(previous_);
        GuiTest::TearDown();
    }

    // The editor on `file`, its window active, as a user's window is (the X server has no window
    // manager to give it the focus).
    void start_active(const std::vector<unsigned char>& file)
    {
        start(file);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Waits until `condition` holds, as long as a screen reader would wait to hear at all.
    static bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
};

// What a step tells on the focused control: a box's new name and description (the row's value), a
// button's new description ("showing ADDR"). Each reaches a screen reader once, with its text: where
// Qt's bridge sends the text itself (Qt 6.8), as Qt's own event and nothing more; where it does not,
// over the accessibility bus with the text, and Qt's own event only for what Qt tells anyway.
TEST_F(RecordingTest, TextChangesWithTheBusReachTheBusOnceWithTheirText)
{
    start_active(pattern(rom_size));
    const BitCell box = window->bits(16);
    box.setFocus();
    QCoreApplication::processEvents(); // its focus is told
    const QDBusConnection bus(qt_workarounds::bridge_connection_name());
    ASSERT_TRUE(bus.isConnected()) << "Qt's bridge has no connection to the accessibility bus";
    BusListener listener(bus);
    ASSERT_TRUE(listener.connected);
    QCoreApplication::processEvents(); // the registry's word that a listener came, and the box's focus
    listener.changes.clear();
    const bool resent = qt_workarounds::bridge_drops_text_changes();

    told().clear();
    window->editor().cmd_down_chars_Click();
    ASSERT_EQ(name_of(box), "8003 bit 7");
    const QString row_value = description_of(box);
    EXPECT_EQ(times_told(box, QAccessible::NameChanged), resent ? 0 : 1);
    EXPECT_EQ(times_told(box, QAccessible::DescriptionChanged), resent ? 0 : 1);

    QWidget* button = window->cmd_down_chars();
    button->setFocus();
    told().clear();
    QTest::keyClick(button, Qt::Key_Space);
    // With a listener registered, Qt's bridge hands keys to the bus's registry first and delivers them on its
    // answer.
    ASSERT_TRUE(eventually([&] { return window->lbl_addr().text() == "8002"; })) << "the key never came";
    ASSERT_EQ(description_of(button), "showing 8002");
    EXPECT_EQ(times_told(button, QAccessible::DescriptionChanged), 1); // Qt's own

    const std::vector<std::pair<QString, QString>> expected = {{"accessible-description", row_value},
                                                               {"accessible-name", "8003 bit 7"},
                                                               {"accessible-description", "showing 8002"}};
    if (resent) {
        ASSERT_TRUE(eventually([&] { return listener.changes.size() >= expected.size(); }))
            << "the changes never reached the bus";
    }
    // Anything more would have come in the same round trip.
    QDBusConnection(bus).call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCoreApplication::processEvents();
    using Changes = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(listener.changes, resent ? expected : Changes{});
}

// What a client read of the boxes and labels it does not have the focus on, it is told of when it
// changes, once, without the text: the AT-SPI library keeps what it read and drops it on such a
// change, and a screen reader says nothing of it. What it did not read, it is not told of; a check
// goes with its value, so a box whose check was read is told each time it changes.
TEST_F(RecordingTest, AStepHasAClientDropOnlyWhatItRead)
{
    start_active(pattern(rom_size));
    const QDBusConnection bus(qt_workarounds::bridge_connection_name());
    ASSERT_TRUE(bus.isConnected()) << "Qt's bridge has no connection to the accessibility bus";
    BusListener listener(bus);
    ASSERT_TRUE(listener.connected);
    window->cmd_next_page()->setFocus();
    QCoreApplication::processEvents();
    // Read as a screen reader's flat review reads them: names, a description, a check.
    const BitCell box = window->bits(40);
    const BitCell other = window->bits(41);
    QAccessibleInterface* label = window->chars(5).accessible();
    QAccessibleInterface* address = window->lbl_addr().accessible();
    name_of(box);
    description_of(other);
    label->text(QAccessible::Name);
    label->text(QAccessible::Description); // a label has none: nothing to drop (Orca 48 asks)
    address->text(QAccessible::Name);
    other.accessible()->state();
    listener.drops.clear();
    listener.with_text.clear();
    told().clear();

    int changed = 0;
    for (int step = 0; step < 3; ++step) {
        const bool was = other.isChecked();
        window->editor().cmd_next_page_MouseDown(mouse_button::left, 0, 0, 0);
        changed += other.isChecked() != was ? 1 : 0;
        QCoreApplication::processEvents(); // what was read is told after the step
        QDBusConnection(bus).call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))); // what was sent has come
        QCoreApplication::processEvents();
        using Drops = std::vector<std::pair<QString, QString>>;
        const Drops expected = step == 0 ? Drops{{"accessible-name", path_of(label)},
                                                 {"accessible-description", path_of(other.accessible())},
                                                 {"accessible-name", path_of(address)},
                                                 {"accessible-name", path_of(box.accessible())}}
                                         : Drops{};
        Drops heard = listener.drops;
        std::sort(heard.begin(), heard.end());
        Drops wanted = expected;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(heard, wanted) << "step " << step;
        // The focused button's new description first, as a screen reader is to hear it at once. (Where
        // Qt sends it itself, Qt 6.8, it goes during the step, before anything queued, and not to this
        // listener, which listens for names.)
        if (resent_over_bus()) {
            ASSERT_FALSE(listener.with_text.empty()) << "step " << step;
            EXPECT_TRUE(listener.with_text.front()) << "a drop came before the focused control's text";
        }
        listener.drops.clear();
        listener.with_text.clear();
        EXPECT_EQ(times_told(other, QAccessible::StateChanged), changed) << "step " << step;
    }
    EXPECT_GT(changed, 0) << "the box read never changed its check";
}

// With the bus up and no one listening for text changes (no screen reader), a step sends none.
TEST_F(RecordingTest, TextChangesNobodyListensForAreNotSent)
{
    start_active(pattern(rom_size));
    const QDBusConnection bus(qt_workarounds::bridge_connection_name());
    ASSERT_TRUE(bus.isConnected()) << "Qt's bridge has no connection to the accessibility bus";
    BusListener overhearing(bus, BusListener::Registration::none);
    ASSERT_TRUE(overhearing.connected);
    const BitCell box = window->bits(16);
    box.setFocus();
    QCoreApplication::processEvents();
    told().clear();
    window->editor().cmd_down_chars_Click();
    ASSERT_EQ(name_of(box), "8003 bit 7");
    // Anything sent would have come in the same round trip.
    QDBusConnection(bus).call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(overhearing.changes.empty()) << overhearing.changes.size() << " changes on the bus";
    EXPECT_EQ(times_told(box, QAccessible::NameChanged), qt_workarounds::bridge_drops_text_changes() ? 0 : 1);
}

// Without the bridge's own connection to the accessibility bus (another bridge, or none yet), the
// same changes still reach the bridge, once each, through Qt's own event.
TEST_F(RecordingTest, TextChangesWithoutTheBusAreToldThroughQtOnce)
{
    start_active(pattern(rom_size));
    QDBusConnection::disconnectFromBus(qt_workarounds::bridge_connection_name()); // the bridge keeps its own
    ASSERT_FALSE(QDBusConnection(qt_workarounds::bridge_connection_name()).isConnected());

    const BitCell box = window->bits(16);
    box.setFocus();
    QCoreApplication::processEvents(); // its focus is told
    told().clear();
    window->editor().cmd_down_chars_Click();
    EXPECT_EQ(name_of(box), "8003 bit 7");
    EXPECT_EQ(times_told(box, QAccessible::NameChanged), 1);
    EXPECT_EQ(times_told(box, QAccessible::DescriptionChanged), 1);

    QWidget* button = window->cmd_down_chars();
    button->setFocus();
    told().clear();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(description_of(button), "showing 8002");
    EXPECT_EQ(times_told(button, QAccessible::DescriptionChanged), 1);
}

// What a page step tells: the focused control's new texts (and a focused box's new check), nothing
// of the other boxes and labels, however many steps come one after another.
TEST_F(RecordingTest, AStepTellsOnlyWhatTheFocusedControlSays)
{
    start_active(pattern(rom_size));
    window->cmd_next_page()->setFocus();
    QCoreApplication::processEvents();
    for (int step = 0; step < 3; ++step) {
        told().clear();
        QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
        QCoreApplication::processEvents();
        ASSERT_EQ(told().size(), 1u) << "step " << step;
        EXPECT_EQ(times_told(window->cmd_next_page(), QAccessible::DescriptionChanged), 1);
    }
    ASSERT_EQ(window->lbl_addr().text(), "8060");

    const BitCell box = window->bits(9);
    box.setFocus();
    QCoreApplication::processEvents();
    for (int step = 0; step < 3; ++step) {
        told().clear();
        window->editor().cmd_next_page_MouseDown(mouse_button::left, 0, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_GE(told().size(), 2u) << "step " << step;
        EXPECT_LE(told().size(), 3u) << "step " << step;
        for (const Told& t : told())
            EXPECT_EQ(t.accessible, box.accessible()) << "step " << step << ": event " << t.type;
        EXPECT_EQ(times_told(box, QAccessible::NameChanged), resent_over_bus() ? 0 : 1);
    }
}

// A box that gets the focus after steps is told as the page shows it, its focus last: what a screen
// reader kept of it comes from an earlier page. A box told so is not told again.
TEST_F(RecordingTest, ABoxToldAfterStepsIsToldItsPageBeforeItsFocus)
{
    start_active(pattern(rom_size));
    const BitCell box = window->bits(255);
    box.setFocus();
    QCoreApplication::processEvents();
    window->cmd_next_page()->setFocus();
    QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
    told().clear();
    box.setFocus();
    QCoreApplication::processEvents();
    const auto told_of = [&](QAccessible::Event type) {
        return std::find_if(told().begin(), told().end(),
                            [&](const Told& t) { return t.accessible == box.accessible() && t.type == type; });
    };
    ASSERT_NE(told_of(QAccessible::Focus), told().end());
    EXPECT_LT(told_of(QAccessible::StateChanged), told_of(QAccessible::Focus)) << "the check not told first";
    if (!resent_over_bus()) {
        EXPECT_LT(told_of(QAccessible::DescriptionChanged), told_of(QAccessible::Focus));
    }
    // The focus event of the box comes after the page's own.
    const auto page_focus = std::find_if(told().begin(), told().end(), [&](const Told& t) {
        return t.accessible == accessible(window->page()) && t.type == QAccessible::Focus;
    });
    EXPECT_LT(page_focus, told_of(QAccessible::Focus));

    told().clear();
    window->bits(254).setFocus();
    QCoreApplication::processEvents();
    box.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(times_told(box, QAccessible::StateChanged), 0) << "told again";
    EXPECT_EQ(times_told(box, QAccessible::Focus), 1);
}

// A toggle tells the box's new check at once and its row's new value after it.
TEST_F(RecordingTest, AToggleTellsTheCheckThenTheRowsValue)
{
    start_active(pattern(rom_size));
    const BitCell box = window->bits(3);
    box.setFocus();
    QCoreApplication::processEvents();
    told().clear();
    QTest::keyClick(window->page(), Qt::Key_Space);
    ASSERT_EQ(told().size(), 1u);
    EXPECT_EQ(times_told(box, QAccessible::StateChanged), 1);
    QCoreApplication::processEvents();
    const bool resent = resent_over_bus();
    EXPECT_EQ(times_told(box, QAccessible::DescriptionChanged), resent ? 0 : 1);
    EXPECT_EQ(told().size(), resent ? 1u : 2u);
}

} // namespace
} // namespace queltan::testing

// On the X server and bus the test is given; Qt's accessibility must be active there, as it is while
// a screen reader runs.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000)) {
        const bool ci = qEnvironmentVariableIsSet("CI");
        std::puts(ci ? "FAIL: Qt's accessibility did not become active"
                     : "SKIP: Qt's accessibility did not become active");
        return ci ? 1 : 77;
    }
    return RUN_ALL_TESTS();
}

#include "accessibility_events_test.moc"
