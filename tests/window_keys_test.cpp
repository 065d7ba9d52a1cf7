#include <QAccessible>
#include <QRegularExpression>

#include "gui_fixture.h"

namespace queltan::testing {
namespace {

constexpr int last_page = max_view_offset;

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Key page_down{"Page Down", Qt::Key_PageDown, Qt::NoModifier};
const Key page_up{"Page Up", Qt::Key_PageUp, Qt::NoModifier};
const Key ctrl_down{"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier};
const Key ctrl_up{"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier};
const Key ctrl_s{"Ctrl+S", Qt::Key_S, Qt::ControlModifier};
const Key ctrl_g{"Ctrl+G", Qt::Key_G, Qt::ControlModifier};

class WindowKeysTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        start(pattern(rom_size));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void show_offset(int offset)
    {
        state().view_offset = offset;
        window->editor().refresh_page();
    }
    static void press(const Key& key) { QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers); }

    // What assistive technology sees with the focus: the focused control, or the part of it that has it.
    static QAccessibleInterface* focused()
    {
        QAccessibleInterface* at = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        while (at && at->focusChild() && at->focusChild()->object() != at->object())
            at = at->focusChild();
        return at;
    }
};

// Each key does what its button does, from the first page, the last and one between (and on steps
// the buttons clamp), and the focus stays where it was: on a box, the box is the new page's, named
// and checked by it.
TEST_F(WindowKeysTest, KeysStepAsTheirButtonsAndLeaveTheFocus)
{
    struct Case {
        const Key& key;
        int from;
        int to;
    };
    const std::vector<Case> cases = {
        {page_down, 0, 32},
        {page_down, 16000, 16032},
        {page_down, 32720, last_page},
        {page_down, last_page, last_page},
        {page_up, 0, 0},
        {page_up, 20, 0},
        {page_up, 16000, 15968},
        {page_up, last_page, 32704},
        {ctrl_down, 0, 1},
        {ctrl_down, 16000, 16001},
        {ctrl_down, last_page, last_page},
        {ctrl_up, 0, 0},
        {ctrl_up, 16000, 15999},
        {ctrl_up, last_page, last_page - 1},
    };
    for (int tab = 0; tab < 9; ++tab) // to the second row's second box
        press({"Tab", Qt::Key_Tab, Qt::NoModifier});
    ASSERT_TRUE(focused() && focused()->role() == QAccessible::CheckBox);
    const QRegularExpression box_name("^([0-9A-F]{4}) bit ([0-7])$");
    for (const bool on_box : {true, false}) {
        if (!on_box)
            window->cmd_save()->setFocus();
        QWidget* const focus = QApplication::focusWidget();
        for (const Case& step : cases) {
            const std::string what =
                std::string(step.key.name) + " from " + std::to_string(step.from) + (on_box ? " on a box" : " on Save");
            show_offset(step.from);
            const auto before = box_name.match(focused()->text(QAccessible::Name));
            press(step.key);
            EXPECT_EQ(state().view_offset, step.to) << what;
            EXPECT_EQ(window->lbl_addr().text(), QString::number(0x8000 + step.to, 16).toUpper()) << what;
            EXPECT_EQ(QApplication::focusWidget(), focus) << what;
            if (!on_box)
                continue;
            ASSERT_TRUE(before.hasMatch()) << what;
            const int row = before.captured(1).toInt(nullptr, 16) - 0x8000 - step.from;
            const int bit = before.captured(2).toInt();
            EXPECT_EQ(focused()->text(QAccessible::Name),
                      QString::number(0x8000 + step.to + row, 16).toUpper() + " bit " + QString::number(bit))
                << what;
            EXPECT_EQ(focused()->state().checked, ((state().rom_bytes[step.to + row] >> bit) & 1) == 1) << what;
        }
    }
}

// A held key steps once for every repeat the window system sends (as key input reaches the window
// from the platform: qt_handleKeyEvent is what QTest's window overloads use).
TEST_F(WindowKeysTest, AHeldKeyStepsOnEveryRepeat)
{
    QWindow* const target = window->windowHandle();
    for (const Key& key : {page_down, ctrl_up}) {
        show_offset(1000);
        for (const bool repeat : {false, true, true, true})
            qt_handleKeyEvent(target, QEvent::KeyPress, key.key, key.modifiers, {}, repeat);
        qt_handleKeyEvent(target, QEvent::KeyRelease, key.key, key.modifiers);
        EXPECT_EQ(state().view_offset, key.key == Qt::Key_PageDown ? 1000 + 4 * 32 : 1000 - 4) << key.name;
    }
}

TEST_F(WindowKeysTest, CtrlSSavesTheFile)
{
    const auto loaded = state().rom_bytes;
    press({"Space", Qt::Key_Space, Qt::NoModifier}); // flips the focused box's bit
    const auto edited = state().rom_bytes;
    ASSERT_NE(edited, loaded);
    dialogs.then(DialogDriver::press_ok);
    press(ctrl_s);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].text, "Save done!");
    const auto on_disk = read_file(rom_file_name);
    EXPECT_TRUE(std::equal(edited.begin(), edited.end(), on_disk.begin(), on_disk.end()));
}

TEST_F(WindowKeysTest, CtrlGAsksForAnAddress)
{
    dialogs.then(DialogDriver::type("9abc"));
    press(ctrl_g);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Goto Addr");
    EXPECT_EQ(window->lbl_addr().text(), "9ABC");
}

// While a dialog is open the keys are the dialog's: none steps, saves or opens another dialog (the
// driver fails the test on one it has no answer for), whether it reaches the dialog or the window under it.
TEST_F(WindowKeysTest, NoKeyActsWhileADialogIsOpen)
{
    show_offset(16000);
    dialogs.then([this](QWidget* dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog)); // the keys reach the dialog, as a user's would
        for (const Key& key : {page_down, page_up, ctrl_down, ctrl_up, ctrl_s, ctrl_g}) {
            press(key);
            QTest::keyClick(window->windowHandle(), key.key, key.modifiers);
            EXPECT_EQ(state().view_offset, 16000) << key.name;
        }
        DialogDriver::type("8040")(dialog);
    });
    press(ctrl_g);
    EXPECT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(state().view_offset, 0x40);
}

} // namespace
} // namespace queltan::testing
