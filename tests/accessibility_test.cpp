#include <QAccessible>

#include "gui_fixture.h"

namespace queltan::testing {
namespace {

using AccessibilityTest = GuiTest;

QAccessibleInterface* accessible(QWidget* widget)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(interface, nullptr);
    return interface;
}

TEST_F(AccessibilityTest, BoxesAreNamedCheckBoxesWithTheirState)
{
    start({0x00, 0x00, 0x00, 0x80});
    QAccessibleInterface* top_bit = accessible(window->bits(3 * 8 + 0));
    EXPECT_EQ(top_bit->role(), QAccessible::CheckBox);
    EXPECT_EQ(top_bit->text(QAccessible::Name), "row 3, bit 7");
    EXPECT_TRUE(top_bit->state().checkable);
    EXPECT_TRUE(top_bit->state().checked);

    QAccessibleInterface* low_bit = accessible(window->bits(255));
    EXPECT_EQ(low_bit->text(QAccessible::Name), "row 31, bit 0");
    EXPECT_FALSE(low_bit->state().checked);
}

TEST_F(AccessibilityTest, ButtonsSayWhatTheyDoAndKeepTheirCaptions)
{
    start({});
    const std::vector<std::tuple<QPushButton*, QString, QString>> buttons = {
        {window->cmd_previous_page(), "<", "Previous page"}, {window->cmd_next_page(), ">", "Next page"},
        {window->cmd_up_chars(), "^", "Up one byte"},        {window->cmd_down_chars(), "V", "Down one byte"},
        {window->cmd_goto_page(), "Goto", "Go to address"},  {window->cmd_save(), "Save", "Save result.rom"}};
    for (const auto& [button, caption, purpose] : buttons) {
        QAccessibleInterface* interface = accessible(button);
        EXPECT_EQ(interface->role(), QAccessible::Button) << purpose.toStdString();
        EXPECT_EQ(interface->text(QAccessible::Name), purpose);
        EXPECT_EQ(button->toolTip(), purpose);
        EXPECT_EQ(button->text(), caption);
    }
}

TEST_F(AccessibilityTest, LabelsExposeTheirText)
{
    start({0x41});
    QAccessibleInterface* row = accessible(window->chars(0));
    EXPECT_EQ(row->role(), QAccessible::StaticText);
    EXPECT_EQ(row->text(QAccessible::Name), "41:A");
    EXPECT_EQ(accessible(window->lbl_addr())->text(QAccessible::Name), "8000");
}

} // namespace
} // namespace queltan::testing
