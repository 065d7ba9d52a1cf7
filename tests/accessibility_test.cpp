#include <QAccessible>
#include <QLineEdit>

#include <algorithm>
#include <utility>
#include <vector>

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
QAccessibleInterface* accessible(const BitCell& cell) { return cell.accessible(); }
QAccessibleInterface* accessible(const LabelCell& cell) { return cell.accessible(); }

template <typename Cell> QString name_of(const Cell& cell) { return cell.accessible()->text(QAccessible::Name); }
QString description_of(QWidget* widget) { return accessible(widget)->text(QAccessible::Description); }

TEST_F(AccessibilityTest, BoxesAreCheckBoxesNamedByAddressAndBitAndDescribedByTheirRow)
{
    start({0x00, 0x00, 0x00, 0x80});
    QAccessibleInterface* top_bit = accessible(window->bits(3 * 8 + 0));
    EXPECT_EQ(top_bit->role(), QAccessible::CheckBox);
    EXPECT_EQ(top_bit->text(QAccessible::Name), "8003 bit 7");
    EXPECT_EQ(top_bit->text(QAccessible::Description), "80:");
    EXPECT_TRUE(top_bit->state().checkable);
    EXPECT_TRUE(top_bit->state().checked);
    EXPECT_TRUE(top_bit->state().focusable);
    ASSERT_NE(top_bit->actionInterface(), nullptr);
    EXPECT_TRUE(top_bit->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    const auto labels = top_bit->relations(QAccessible::Labelled);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first, window->chars(3).accessible());

    QAccessibleInterface* low_bit = accessible(window->bits(255));
    EXPECT_EQ(low_bit->text(QAccessible::Name), "801F bit 0");
    EXPECT_FALSE(low_bit->state().checked);

    // Names and descriptions follow the page.
    QTest::mouseClick(window->cmd_next_page(), Qt::LeftButton);
    EXPECT_EQ(top_bit->text(QAccessible::Name), "8023 bit 7");
    EXPECT_EQ(top_bit->text(QAccessible::Description), window->chars(3).text());
    EXPECT_EQ(accessible(window.get())->role(), QAccessible::Window);
}

TEST_F(AccessibilityTest, ToggleActionOnABoxEditsTheImageOnceAndSaveWritesIt)
{
    start({0x41, 0x41});
    window->relabels.fill(0);

    accessible(window->bits(7))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());

    EXPECT_FALSE(window->bits(7).isChecked());
    EXPECT_EQ(state().rom_bytes[0], 0x40);
    EXPECT_EQ(window->chars(0).text(), "40:@");
    std::array<int, page_rows> once{};
    once[0] = 1;
    EXPECT_EQ(window->relabels, once);

    // A real key press on the same row builds on the toggled bit; Space on a box is one edit too.
    key_on_box(window->bits(0), Qt::Key_Space);
    EXPECT_EQ(state().rom_bytes[0], 0xC0);
    EXPECT_EQ(window->relabels[0], 2);

    dialogs.then(DialogDriver::press_ok);
    QTest::mouseClick(window->cmd_save(), Qt::LeftButton);
    const auto on_disk = read_file(rom_file_name);
    ASSERT_EQ(on_disk.size(), static_cast<std::size_t>(rom_size));
    EXPECT_EQ(on_disk[0], 0xC0);
    EXPECT_EQ(on_disk[1], 0x41);

    // Stepping away and back shows what the image holds.
    QTest::mouseClick(window->cmd_down_chars(), Qt::LeftButton);
    QTest::mouseClick(window->cmd_up_chars(), Qt::LeftButton);
    EXPECT_EQ(window->chars(0).text(), "C0:");
}

// A screen reader may offer a box's press action as well as its toggle: either is one click.
TEST_F(AccessibilityTest, PressAndToggleActionsOnABoxToggleItOnce)
{
    start({0x41});
    std::array<int, page_rows> once{};
    once[0] = 1;
    for (const QString& action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        const std::uint8_t before = state().rom_bytes[0];
        window->relabels.fill(0);
        accessible(window->bits(7))->actionInterface()->doAction(action);
        EXPECT_EQ(state().rom_bytes[0], before ^ 0x01) << action.toStdString();
        EXPECT_EQ(window->bits(7).isChecked(), (state().rom_bytes[0] & 0x01) != 0) << action.toStdString();
        EXPECT_EQ(window->relabels, once) << action.toStdString();
    }
}

TEST_F(AccessibilityTest, SetCheckedFromOutsideThePageIsAnEditToo)
{
    start({});
    window->bits(8).setChecked(true); // as automation might
    EXPECT_EQ(state().rom_bytes[1], 0x80);
    EXPECT_EQ(window->chars(1).text(), "80:");
}

// Space and the accessibility press action on "<" and ">" each give one page step; so does a click.
TEST_F(AccessibilityTest, PageButtonsStepByKeyboardAndAssistiveTechnologyAsByMouse)
{
    start(pattern(rom_size));
    auto address = [&] { return window->lbl_addr().text(); };

    window->cmd_next_page()->setFocus();
    QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
    EXPECT_EQ(address(), "8020");
    QTest::mouseClick(window->cmd_next_page(), Qt::LeftButton); // the press steps, the release does not
    EXPECT_EQ(address(), "8040");

    window->cmd_previous_page()->setFocus();
    QTest::keyClick(window->cmd_previous_page(), Qt::Key_Space);
    EXPECT_EQ(address(), "8020");

    // The press action shows the button down for a moment, then clicks.
    accessible(window->cmd_next_page())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->cmd_next_page()->isDown(); }));
    EXPECT_EQ(address(), "8040");
    accessible(window->cmd_previous_page())->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->cmd_previous_page()->isDown(); }));
    EXPECT_EQ(address(), "8020");
    EXPECT_EQ(state().view_offset, 32);
}

TEST_F(AccessibilityTest, AStepTellsTheNewAddressOnTheFocusedControl)
{
    // What a screen reader reads out on the change event that comes with it (Qt only delivers those
    // events to a running bridge, which an offscreen test has not).
    start(pattern(rom_size));

    window->cmd_next_page()->setFocus();
    QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
    EXPECT_EQ(description_of(window->cmd_next_page()), "showing 8020");

    // The next control to step takes the word over; the one before stops saying an old address.
    QTest::mouseClick(window->cmd_down_chars(), Qt::LeftButton);
    EXPECT_EQ(description_of(window->cmd_down_chars()), "showing 8021");
    EXPECT_FALSE(description_of(window->cmd_next_page()).startsWith("showing"));

    // A focused box's name holds the address, so it is renamed.
    window->bits(16).setFocus();
    window->editor().cmd_up_chars_Click();
    EXPECT_EQ(name_of(window->bits(16)), "8022 bit 7");
}

// Each says its window-wide key too: in its tooltip, and as the key binding of its press action,
// which the AT-SPI bridge hands to a screen reader.
TEST_F(AccessibilityTest, ButtonsSayWhatTheyDoAndTheirKeysAndKeepTheirCaptions)
{
    start({});
    const std::vector<std::tuple<QPushButton*, QString, QString, QString>> buttons = {
        {window->cmd_previous_page(), "<", "Previous page", "PgUp"},
        {window->cmd_next_page(), ">", "Next page", "PgDown"},
        {window->cmd_up_chars(), "^", "Up one byte", "Ctrl+Up"},
        {window->cmd_down_chars(), "V", "Down one byte", "Ctrl+Down"},
        {window->cmd_goto_page(), "Goto", "Go to address", "Ctrl+G"},
        {window->cmd_save(), "Save", "Save result.rom", "Ctrl+S"}};
    for (const auto& [button, caption, purpose, key] : buttons) {
        QAccessibleInterface* interface = accessible(button);
        EXPECT_EQ(interface->role(), QAccessible::Button) << purpose.toStdString();
        EXPECT_EQ(interface->text(QAccessible::Name), purpose);
        EXPECT_EQ(button->toolTip(), purpose + " (" + key + ")");
        EXPECT_EQ(button->text(), caption);
        QAccessibleActionInterface* actions = interface->actionInterface();
        ASSERT_NE(actions, nullptr) << purpose.toStdString();
        EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{key});
    }
}

// A screen reader speaks the field's line from its text attribute runs: one run over the whole text,
// or it says "800" for "8000". Typing through the interface is an answer like any other.
TEST_F(AccessibilityTest, GotoFieldIsOneTextRunAndCanBeAnsweredThroughItsInterface)
{
    start(pattern(rom_size));
    dialogs.then([](QWidget* dialog) {
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QAccessibleInterface* interface = accessible(field);
        EXPECT_EQ(interface->role(), QAccessible::EditableText);
        EXPECT_EQ(interface->text(QAccessible::Value), "8000");
        EXPECT_TRUE(interface->state().editable);
        QAccessibleTextInterface* text = interface->textInterface();
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->characterCount(), 4);
        EXPECT_EQ(text->text(0, 4), "8000");
        for (int offset = 0; offset <= 4; ++offset) {
            int start = -1;
            int end = -1;
            EXPECT_EQ(text->attributes(offset, &start, &end), QString());
            EXPECT_EQ(std::pair(start, end), std::pair(0, 4)) << "at " << offset;
        }
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        EXPECT_EQ(std::pair(start, end), std::pair(0, 4)); // the default comes selected
        ASSERT_NE(interface->editableTextInterface(), nullptr);
        interface->editableTextInterface()->replaceText(2, 4, "40");
        EXPECT_EQ(field->text(), "8040");
        QTest::keyClick(field, Qt::Key_Return);
    });
    QTest::mouseClick(window->cmd_goto_page(), Qt::LeftButton);
    EXPECT_EQ(window->lbl_addr().text(), "8040");
}

// A screen reader looks for what a mouse press hit among the window's children in their order, one
// round trip each: the window's own controls come before the page, every child is listed once, and
// the page's 289 children (boxes, row labels, address) are found at their places, by index and by point.
TEST_F(AccessibilityTest, WindowListsItsControlsBeforeThePage)
{
    start({});
    QAccessibleInterface* frame = accessible(window.get());
    std::vector<QObject*> listed;
    for (int index = 0; index < frame->childCount(); ++index) {
        QAccessibleInterface* child = frame->child(index);
        ASSERT_NE(child, nullptr) << index;
        EXPECT_EQ(frame->indexOfChild(child), index);
        EXPECT_EQ(child->parent(), frame) << index;
        listed.push_back(child->object());
    }
    std::vector<QObject*> widgets;
    for (QObject* object : window->children()) {
        if (object->isWidgetType())
            widgets.push_back(object);
    }
    auto sorted = [](std::vector<QObject*> objects) {
        std::sort(objects.begin(), objects.end());
        return objects;
    };
    EXPECT_EQ(sorted(listed), sorted(widgets));
    EXPECT_EQ(listed.back(), window->page());

    QAccessibleInterface* page = accessible(window->page());
    ASSERT_EQ(page->childCount(), box_count + page_rows + 1);
    const auto check = [&](QAccessibleInterface* cell, int index, QRect in_window) {
        ASSERT_NE(cell, nullptr) << index;
        EXPECT_EQ(page->child(index), cell) << index;
        EXPECT_EQ(page->indexOfChild(cell), index);
        EXPECT_EQ(cell->parent(), page) << index;
        EXPECT_EQ(cell->object(), nullptr) << index;
        const QRect on_screen(window->mapToGlobal(in_window.topLeft()), in_window.size());
        EXPECT_EQ(cell->rect(), on_screen) << index;
        // The middle of a box lies under no neighbour; a label's left edge under no box.
        const QPoint inside = index < box_count ? on_screen.center() : on_screen.topLeft() + QPoint(1, 1);
        EXPECT_EQ(page->childAt(inside.x(), inside.y()), cell) << index;
    };
    for (int box = 0; box < box_count; ++box)
        check(window->bits(box).accessible(), box, window->bits(box).geometry());
    for (int row = 0; row < page_rows; ++row)
        check(window->chars(row).accessible(), box_count + row, window->chars(row).geometry());
    check(window->lbl_addr().accessible(), box_count + page_rows, window->lbl_addr().geometry());
    // Looked up by its widget, the page is the page, not one of its cells.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->page())->object(), window->page());
}

TEST_F(AccessibilityTest, LabelsExposeTheirText)
{
    start({0x41});
    QAccessibleInterface* row = accessible(window->chars(0));
    EXPECT_EQ(row->role(), QAccessible::StaticText);
    EXPECT_EQ(row->text(QAccessible::Name), "41:A");
    EXPECT_EQ(name_of(window->lbl_addr()), "8000");
}

} // namespace
} // namespace queltan::testing
