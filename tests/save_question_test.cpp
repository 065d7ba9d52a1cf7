// Save on the real window when another program has written into result.rom since the load: the
// question is a warning box whose safe answer, Cancel, is what Return and Escape give.
#include <filesystem>

#include "gui_fixture.h"

namespace queltan::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(GuiTest, SaveOverBytesChangedOnDiskAsksAndReturnWritesNothing)
{
    start(pattern(rom_size));
    click_box(window->bits(0));
    const auto edited = state().rom_bytes;
    auto changed = pattern(rom_size);
    changed[100] = 0xAA;
    changed[101] = 0xBB;
    write_file(rom_file_name, changed);

    dialogs.then([](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        QStringList buttons;
        for (const QAbstractButton* button : box->buttons())
            buttons << button->text();
        EXPECT_EQ(buttons, QStringList({"Save", "Cancel"}));
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), "Cancel");
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->escapeButton()->text(), "Cancel");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(window->cmd_save(), Qt::LeftButton);

    ASSERT_EQ(dialogs.seen.size(), 1u); // no "Save done!"
    EXPECT_EQ(dialogs.seen[0].title, "queltan");
    EXPECT_EQ(dialogs.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.seen[0].text,
              QString::fromStdString((fs::current_path() / rom_file_name).string() +
                                     " has been changed on disk since it was read. Save over those changes?"));
    EXPECT_EQ(read_file(rom_file_name), changed);
    EXPECT_EQ(state().rom_bytes, edited);

    dialogs.then(DialogDriver::cancel); // Escape
    QTest::mouseClick(window->cmd_save(), Qt::LeftButton);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(read_file(rom_file_name), changed);

    dialogs.then(DialogDriver::press("Save"));
    dialogs.then(DialogDriver::press_ok);
    QTest::mouseClick(window->cmd_save(), Qt::LeftButton);
    ASSERT_EQ(dialogs.seen.size(), 4u);
    EXPECT_EQ(dialogs.seen[3].text, "Save done!");
    EXPECT_EQ(read_file(rom_file_name), std::vector<unsigned char>(edited.begin(), edited.end()));
}

} // namespace
} // namespace queltan::testing
