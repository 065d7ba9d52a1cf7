#include <QMouseEvent>

#include "gui_fixture.h"

namespace queltan::testing {
namespace {

// The addresses the page showed each time it painted.
class PaintedAddresses : public QObject {
    Q_OBJECT
public:
    explicit PaintedAddresses(EditorWindow& window) : window_(window) { window.page()->installEventFilter(this); }
    std::vector<QString> addresses;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            addresses.push_back(window_.lbl_addr().text());
        return false;
    }

private:
    EditorWindow& window_;
};

class NavigationWindowTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        start(pattern(rom_size));
    }
    QString address() const { return window->lbl_addr().text(); }
    // A move over the button as the window system reports it while `buttons` are held.
    static void post_move(QWidget* button, Qt::MouseButtons buttons)
    {
        const QPointF at(10, 5);
        QCoreApplication::postEvent(
            button,
            new QMouseEvent(QEvent::MouseMove, at, button->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier));
    }
};

TEST_F(NavigationWindowTest, PageButtonsStepOnALeftPressOnly)
{
    PageButton* next = window->cmd_next_page();
    QTest::mousePress(next, Qt::LeftButton);
    QTest::mouseRelease(next, Qt::LeftButton);
    EXPECT_EQ(address(), "8020");

    QTest::mousePress(next, Qt::RightButton);
    QTest::mouseRelease(next, Qt::RightButton);
    post_move(next, Qt::LeftButton | Qt::RightButton);
    post_move(next, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(address(), "8020");

    QTest::mousePress(window->cmd_previous_page(), Qt::LeftButton);
    QTest::mouseRelease(window->cmd_previous_page(), Qt::LeftButton);
    EXPECT_EQ(address(), "8000");
}

// The page's own box changes are no clicks: a step relabels each row once, and the image stays.
TEST_F(NavigationWindowTest, AStepRelabelsEachRowOnceAndChangesNoByte)
{
    const auto before = state().rom_bytes;
    std::array<int, page_rows> once{};
    once.fill(1);
    for (QPushButton* step : {static_cast<QPushButton*>(window->cmd_next_page()), window->cmd_down_chars()}) {
        window->relabels.fill(0);
        QTest::mouseClick(step, Qt::LeftButton);
        EXPECT_EQ(window->relabels, once) << step->objectName().toStdString();
    }
    EXPECT_EQ(address(), "8021");
    EXPECT_EQ(state().rom_bytes, before);
}

TEST_F(NavigationWindowTest, ByteButtonsStepOnAClick)
{
    QTest::mouseClick(window->cmd_down_chars(), Qt::LeftButton);
    QTest::mouseClick(window->cmd_down_chars(), Qt::LeftButton);
    EXPECT_EQ(address(), "8002");
    QTest::mouseClick(window->cmd_up_chars(), Qt::LeftButton);
    EXPECT_EQ(address(), "8001");
    EXPECT_EQ(window->chars(0).text().left(2), QString("%1").arg(pattern(2)[1], 2, 16, QChar('0')).toUpper());
}

// Also run with QT_NO_GLIB=1, whose event dispatcher nests deepest.
TEST_F(NavigationWindowTest, DragBurstGivesOneStepAndAPaintedPagePerMoveWithBoundedNesting)
{
    PageButton* next = window->cmd_next_page();
    PaintedAddresses painted(*window);
    constexpr int moves = 500;
    for (int i = 0; i < moves; ++i)
        post_move(next, Qt::LeftButton);

    QTest::mousePress(next, Qt::LeftButton); // its step handles the moves already waiting
    QTest::mouseRelease(next, Qt::LeftButton);

    constexpr int steps = moves + 1;
    EXPECT_EQ(state().view_offset, steps * 32);
    EXPECT_EQ(address(), QString::number(0x8000 + steps * 32, 16).toUpper());
    // Every page was painted before the next step (other paints may come between, of the same page).
    auto& shown = painted.addresses;
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    if (!shown.empty() && shown.front() == "8000")
        shown.erase(shown.begin()); // the page before the press, still waiting for its paint
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(steps));
    for (int step = 0; step < steps; ++step)
        EXPECT_EQ(shown[step], QString::number(0x8000 + (step + 1) * 32, 16).toUpper()) << step;
    // Steps run inside the press's handling of events hand none on: a drag cannot pile up handlers.
    EXPECT_EQ(window->deepest_event_handling, 1);
}

TEST_F(NavigationWindowTest, ClosingTheWindowWhileAStepRunsIsSafe)
{
    QMetaObject::invokeMethod(window.get(), &QWidget::close, Qt::QueuedConnection);
    post_move(window->cmd_next_page(), Qt::LeftButton);
    QTest::mousePress(window->cmd_next_page(), Qt::LeftButton);

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(state().view_offset, 64);
    QCoreApplication::processEvents();
    // The hand lets go: QTest would otherwise hold the button down into the tests that follow.
    QTest::mouseRelease(window->cmd_next_page(), Qt::LeftButton);
}

TEST_F(NavigationWindowTest, GotoAsksForAnAddressAndRefusesAWrongLength)
{
    dialogs.then(DialogDriver::type("9abc"));
    QTest::mouseClick(window->cmd_goto_page(), Qt::LeftButton);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Goto Addr");
    EXPECT_EQ(dialogs.seen[0].text, "Type addr value (in HEX format) to go to");
    EXPECT_EQ(dialogs.seen[0].value, "8000");
    EXPECT_EQ(address(), "9ABC");

    dialogs.then(DialogDriver::type("800"));
    dialogs.then(DialogDriver::press_ok);
    QTest::mouseClick(window->cmd_goto_page(), Qt::LeftButton);
    ASSERT_EQ(dialogs.seen.size(), 3u);
    EXPECT_EQ(dialogs.seen[1].value, "8000"); // the default does not follow the page
    EXPECT_EQ(dialogs.seen[2].text, "Wrong HEX value");
    EXPECT_EQ(dialogs.seen[2].title, "Error");
    EXPECT_EQ(dialogs.seen[2].icon, QMessageBox::Critical);
    EXPECT_EQ(address(), "9ABC");

    dialogs.then(DialogDriver::cancel);
    dialogs.then(DialogDriver::press_ok);
    QTest::mouseClick(window->cmd_goto_page(), Qt::LeftButton);
    ASSERT_EQ(dialogs.seen.size(), 5u);
    EXPECT_EQ(dialogs.seen[4].text, "Wrong HEX value");
    EXPECT_EQ(address(), "9ABC");
}

} // namespace
} // namespace queltan::testing

#include "navigation_window_test.moc"
