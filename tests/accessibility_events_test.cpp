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

QString name_of(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }
QString description_of(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

// What arrives on the accessibility bus as a name or description change: the property and its text.
class BusListener : public QObject {
    Q_OBJECT
public:
    explicit BusListener(QDBusConnection bus) : bus_(std::move(bus))
    {
        connected = bus_.connect(QString(), QString(), QString(), QStringLiteral("PropertyChange"), this,
                                 SLOT(heard(QDBusMessage)));
    }
    ~BusListener() override
    {
        bus_.disconnect(QString(), QString(), QString(), QStringLiteral("PropertyChange"), this,
                        SLOT(heard(QDBusMessage)));
    }
    bool connected = false;
    std::vector<std::pair<QString, QString>> changes; // (property, text)

public slots:
    void heard(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() < 4)
            return;
        const QVariant data = arguments[3].value<QDBusVariant>().variant();
        changes.emplace_back(arguments[0].toString(),
                             data.typeId() == QMetaType::QString ? data.toString() : QString());
    }

private:
    QDBusConnection bus_;
};

// Every event the window hands to Qt's accessibility, as Qt's update handler sees it (the bridge
// would be handed the same).
struct Told {
    QObject* object;
    QAccessible::Event type;
};

std::vector<Told>& told()
{
    static std::vector<Told> events;
    return events;
}

void record(QAccessibleEvent* event) { told().push_back({event->object(), event->type()}); }

int times_told(QObject* object, QAccessible::Event type)
{
    return static_cast<int>(std::count_if(told().begin(), told().end(),
                                          [&](const Told& t) { return t.object == object && t.type == type; }));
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
        // A focus change sends what is held, so no held change outlives its test.
        if (window) {
            QAccessibleEvent focus(window.get(), QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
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
    const QDBusConnection bus(qt_workarounds::bridge_connection_name());
    ASSERT_TRUE(bus.isConnected()) << "Qt's bridge has no connection to the accessibility bus";
    BusListener listener(bus);
    ASSERT_TRUE(listener.connected);
    const bool resent = qt_workarounds::bridge_drops_text_changes();

    QWidget* box = window->bits(16);
    box->setFocus();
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

// Without the bridge's own connection to the accessibility bus (another bridge, or none yet), the
// same changes still reach the bridge, once each, through Qt's own event.
TEST_F(RecordingTest, TextChangesWithoutTheBusAreToldThroughQtOnce)
{
    start_active(pattern(rom_size));
    QDBusConnection::disconnectFromBus(qt_workarounds::bridge_connection_name()); // the bridge keeps its own
    ASSERT_FALSE(QDBusConnection(qt_workarounds::bridge_connection_name()).isConnected());

    QWidget* box = window->bits(16);
    box->setFocus();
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

// A page step holds back the changes of the boxes without focus and of the row labels, and sends
// each of them once the page is still: a box's state, its new description (its row's value) and a
// label's text, once each however many steps came quickly one after another.
TEST_F(RecordingTest, HeldGridChangesAreSentOnceEachAfterTheSteps)
{
    start_active(pattern(rom_size));
    window->cmd_next_page()->setFocus();
    std::vector<bool> before(box_count);
    for (int i = 0; i < box_count; ++i)
        before[i] = window->bits(i)->isChecked();
    told().clear();

    std::vector<bool> changed(box_count); // in any of the steps
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
        for (int i = 0; i < box_count; ++i) {
            changed[i] = changed[i] || window->bits(i)->isChecked() != before[i];
            before[i] = window->bits(i)->isChecked();
        }
    }
    ASSERT_EQ(window->lbl_addr()->text(), "8060");
    // Told at once: the step itself, on the focused control; the grid's changes wait.
    EXPECT_EQ(times_told(window->cmd_next_page(), QAccessible::DescriptionChanged), 3);
    EXPECT_EQ(times_told(window->chars(0), QAccessible::NameChanged), 0);

    ASSERT_TRUE(eventually([&] { return times_told(window->chars(page_rows - 1), QAccessible::NameChanged) > 0; }))
        << "the held changes were never sent";
    for (int row = 0; row < page_rows; ++row) {
        EXPECT_EQ(times_told(window->chars(row), QAccessible::NameChanged), 1) << "row " << row;
        for (int column = 0; column < row_bits; ++column) {
            const int index = row * row_bits + column;
            QObject* box = window->bits(index);
            EXPECT_EQ(times_told(box, QAccessible::DescriptionChanged), 1) << "row " << row << " column " << column;
            EXPECT_EQ(times_told(box, QAccessible::StateChanged), changed[index] ? 1 : 0)
                << "row " << row << " column " << column;
        }
    }
}

// A focus change while changes are held sends them first: the box the focus lands on is read as the
// page shows it.
TEST_F(RecordingTest, FocusSendsHeldChangesFirst)
{
    start_active(pattern(rom_size));
    window->cmd_next_page()->setFocus();
    told().clear();
    QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
    QWidget* box = window->bits(255);
    ASSERT_EQ(times_told(box, QAccessible::DescriptionChanged), 0);
    told().clear();
    box->setFocus();
    const auto focus = std::find_if(told().begin(), told().end(),
                                    [&](const Told& t) { return t.object == box && t.type == QAccessible::Focus; });
    const auto described = std::find_if(told().begin(), told().end(), [&](const Told& t) {
        return t.object == box && t.type == QAccessible::DescriptionChanged;
    });
    ASSERT_NE(focus, told().end());
    EXPECT_LT(described, focus) << "the box's new description was not sent before its focus";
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
