#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <QProcess>

#include <gtest/gtest-spi.h>

#include "core/row_glyph.h"
#include "core/text.h"
#include "gui_fixture.h"

#include "queltan.xpm"

namespace queltan::testing {
namespace {

namespace fs = std::filesystem;

using WindowTest = GuiTest;

TEST_F(WindowTest, IsAFixedSizeWindowCaptionedQueltanWithOnlyACloseButton)
{
    start({});
    EXPECT_EQ(window->windowTitle(), "QUELTAN");
    EXPECT_EQ(window->size(), QSize(349, 351));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    ASSERT_FALSE(window->windowIcon().isNull());
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(32, 32)));
    const QImage icon = window->windowIcon().pixmap(32, 32).toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            colours.insert(icon.pixel(x, y));
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GT(colours.size(), 4u);
    // The window reads the icon file itself: it must read it as Qt's own reader does.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_RGB32),
              QPixmap(queltan_xpm).toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(WindowTest, ControlsStandWhereTheDesignPutsThem)
{
    start({});
    const std::vector<std::pair<QRect, QRect>> page = {
        {window->bits(0).geometry(), {40, 24, 17, 17}},     {window->bits(7).geometry(), {152, 24, 17, 17}},
        {window->bits(64).geometry(), {40, 160, 17, 17}},   {window->bits(128).geometry(), {176, 24, 17, 17}},
        {window->bits(255).geometry(), {288, 272, 17, 17}}, {window->chars(0).geometry(), {0, 24, 41, 17}},
        {window->chars(16).geometry(), {304, 24, 41, 17}},  {window->chars(31).geometry(), {304, 272, 41, 17}},
        {window->lbl_addr().geometry(), {40, 8, 65, 17}},
    };
    for (const auto& [shown, rect] : page)
        EXPECT_EQ(shown, rect);
    const std::vector<std::pair<QWidget*, QRect>> expected = {
        {window->cmd_goto_page(), {128, 0, 65, 17}},      {window->cmd_save(), {232, 0, 65, 17}},
        {window->cmd_up_chars(), {144, 296, 65, 17}},     {window->cmd_down_chars(), {144, 328, 65, 17}},
        {window->cmd_previous_page(), {40, 312, 57, 17}}, {window->cmd_next_page(), {248, 312, 57, 17}},
    };
    for (const auto& [widget, rect] : expected)
        EXPECT_EQ(widget->geometry(), rect) << widget->objectName().toStdString();

    const std::vector<std::pair<QPushButton*, QString>> captions = {
        {window->cmd_goto_page(), "Goto"}, {window->cmd_save(), "Save"},       {window->cmd_up_chars(), "^"},
        {window->cmd_down_chars(), "V"},   {window->cmd_previous_page(), "<"}, {window->cmd_next_page(), ">"}};
    for (const auto& [button, caption] : captions) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_TRUE(window->cmd_next_page()->font().bold());
    EXPECT_FALSE(window->cmd_save()->font().bold());
    EXPECT_TRUE(window->lbl_addr().font().bold());
    // Fixed pitch as the glyphs show it (a font's own metadata may not say so): narrow and wide
    // characters advance alike, and a row label shows its four characters on one line.
    const QFontMetrics label(window->chars(0).font());
    EXPECT_EQ(label.horizontalAdvance(QChar('i')), label.horizontalAdvance(QChar('W')));
    EXPECT_EQ(label.horizontalAdvance(QChar(':')), label.horizontalAdvance(QChar('W')));
    EXPECT_LE(label.horizontalAdvance("FF:W"), window->chars(0).width());
}

TEST_F(WindowTest, StartUpShowsTheFileOnTheBoxesAndLabels)
{
    const auto bytes = pattern(rom_size);
    start(bytes);
    EXPECT_EQ(window->lbl_addr().text(), "8000");
    for (int row = 0; row < page_rows; ++row) {
        const unsigned char byte = bytes[row];
        for (int column = 0; column < row_bits; ++column)
            EXPECT_EQ(window->bits(row * 8 + column).isChecked(), ((byte >> (7 - column)) & 1) != 0)
                << row << "," << column;
        EXPECT_EQ(window->chars(row).text().toStdString(), row_label(byte));
    }
    // Setting the boxes from the image is no click: the image is still the file.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), state().rom_bytes.begin()));
}

TEST_F(WindowTest, MouseClickAndSpaceOnABoxEditOnlyItsRow)
{
    start({});
    const QString untouched = window->chars(24).text();

    click_box(window->bits(203));
    EXPECT_EQ(state().rom_bytes[25], 0x10);
    EXPECT_EQ(window->chars(25).text(), "10:");

    key_on_box(window->bits(8), Qt::Key_Space);
    EXPECT_EQ(state().rom_bytes[1], 0x80);
    EXPECT_EQ(window->chars(1).text(), "80:");

    EXPECT_EQ(window->chars(24).text(), untouched);
    EXPECT_EQ(window->lbl_addr().text(), "8000");
    EXPECT_EQ(std::count(state().rom_bytes.begin(), state().rom_bytes.end(), 0), rom_size - 2);
}

// As on check boxes of their own: a press on a box gives it the focus, whichever button; only a left
// click flips it; a press on a label or between boxes moves the focus nowhere.
TEST_F(WindowTest, APressOnABoxFocusesItAndOnlyALeftClickFlipsIt)
{
    start({});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->cmd_save()->setFocus();
    QTest::mouseClick(window->page(), Qt::RightButton, {}, indicator_of(window->bits(42)));
    EXPECT_TRUE(window->bits(42).hasFocus());
    EXPECT_EQ(state().rom_bytes[5], 0x00);
    click_box(window->bits(43));
    EXPECT_TRUE(window->bits(43).hasFocus());
    EXPECT_EQ(state().rom_bytes[5], 0x10);

    window->cmd_save()->setFocus();
    const QPoint on_label = PageView::cell_rect(PageView::first_row_label + 3).center();
    QTest::mouseClick(window->page(), Qt::LeftButton, {}, on_label);
    EXPECT_EQ(QApplication::focusWidget(), window->cmd_save());
    EXPECT_EQ(std::count(state().rom_bytes.begin(), state().rom_bytes.end(), 0), rom_size - 1);
}

TEST_F(WindowTest, SaveWritesTheFileAndConfirms)
{
    start(std::vector<unsigned char>(40000, 0x11));
    click_box(window->bits(0));

    dialogs.then(DialogDriver::press_ok);
    QTest::mouseClick(window->cmd_save(), Qt::LeftButton);

    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].text, "Save done!");
    EXPECT_EQ(dialogs.seen[0].title, "queltan");
    EXPECT_EQ(dialogs.seen[0].icon, QMessageBox::Warning);
    const auto on_disk = read_file(rom_file_name);
    ASSERT_EQ(on_disk.size(), 40000u);
    EXPECT_EQ(on_disk[0], 0x91);
    EXPECT_EQ(on_disk[1], 0x11);
}

TEST_F(WindowTest, FailedSaveShowsTheReasonAndKeepsTheEdits)
{
    start(std::vector<unsigned char>(rom_size, 0));
    click_box(window->bits(7));
    fs::remove(rom_file_name);
    fs::create_symlink("/dev/full", rom_file_name);

    dialogs.then(DialogDriver::press("Save")); // over the file that took its place
    dialogs.then(DialogDriver::press_ok);
    QTest::mouseClick(window->cmd_save(), Qt::LeftButton);

    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].text,
              QString::fromStdString("Could not save " + (fs::current_path() / rom_file_name).string() +
                                     ": No space left on device"));
    EXPECT_EQ(dialogs.seen[1].title, "queltan");
    EXPECT_EQ(dialogs.seen[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->bits(7).isChecked());
    EXPECT_EQ(window->chars(0).text(), "01:");
    EXPECT_EQ(state().rom_bytes[0], 0x01);
}

TEST_F(WindowTest, LoadFailureShowsTheReasonBeforeAnyWindowIsShown)
{
    fs::create_directory(rom_file_name);
    EditorWindow editor;
    dialogs.then(DialogDriver::press_ok);

    EXPECT_FALSE(editor.load());
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(
        dialogs.seen[0].text,
        QString::fromStdString("Could not load " + (fs::current_path() / rom_file_name).string() + ": Is a directory"));
    EXPECT_EQ(dialogs.seen[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(editor.isVisible());
}

// The harness itself: a dialog nobody expected fails the test at once and is closed.
TEST_F(WindowTest, AnUnexpectedDialogFailsTheTestAndIsClosed)
{
    start({});
    static QPushButton* save; // the failure check takes no locals
    save = window->cmd_save();
    EXPECT_NONFATAL_FAILURE(QTest::mouseClick(save, Qt::LeftButton), "unexpected dialog \"queltan\": Save done!");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An answer whose own assertion fails: the test must end at once, its dialog closed. It exists only in
// the child process the next test starts, as it fails by design.
class FailingAnswer : public GuiTest {
    void TestBody() override
    {
        start({});
        dialogs.then(DialogDriver::type("9abc")); // "Save done!" has no line to type into
        QTest::mouseClick(window->cmd_save(), Qt::LeftButton);
        std::printf("the test went on after its dialog\n");
    }
};
const bool failing_answer_registered = std::getenv("QUELTAN_FAILING_ANSWER_TEST") &&
    (::testing::RegisterTest("Harness", "FailingAnswer", nullptr, nullptr, __FILE__, __LINE__,
                             []() -> GuiTest* { return new FailingAnswer; }),
     true);

// The harness itself: an answer that fails ends its test promptly instead of hanging in the dialog.
TEST_F(WindowTest, AFailingAnswerEndsItsTestAtOnceAndClosesTheDialog)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUELTAN_FAILING_ANSWER_TEST", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Harness.FailingAnswer"});
    const bool ended = child.waitForFinished(30000); // a deadline against a hang, not a speed limit
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(ended) << "the failing answer left its test waiting:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("the test went on after its dialog")) << output.toStdString();
    EXPECT_TRUE(output.contains("[  FAILED  ] Harness.FailingAnswer")) << output.toStdString();
}

// Tab and Shift+Tab go box by box, in index order, and on through the buttons.
TEST_F(WindowTest, TabRunsBoxByBoxAndThroughTheButtons)
{
    start({});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->bits(253).setFocus();
    for (int box : {254, 255}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(window->bits(box).hasFocus()) << box;
    }
    for (QWidget* next :
         std::initializer_list<QWidget*>{window->cmd_previous_page(), window->cmd_next_page(), window->cmd_up_chars(),
                                         window->cmd_down_chars(), window->cmd_save(), window->cmd_goto_page()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(window->bits(0).hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(window->bits(1).hasFocus());
    // Backwards: box by box to the first, then "Goto".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(window->bits(0).hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->cmd_goto_page());
    window->cmd_previous_page()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(window->bits(255).hasFocus());
}

// The arrows go to the nearest box that way, as between the check boxes of a button group: across
// the gap between blocks, and nowhere past the page's edge.
TEST_F(WindowTest, ArrowsMoveToTheNearestBoxThatWay)
{
    start({});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    struct Move {
        int from;
        Qt::Key key;
        int to;
    };
    const std::vector<Move> moves = {
        {9, Qt::Key_Right, 10},   {9, Qt::Key_Left, 8},     {9, Qt::Key_Up, 1},       {9, Qt::Key_Down, 17},
        {7, Qt::Key_Right, 128},  {128, Qt::Key_Left, 7},   {56, Qt::Key_Down, 64},   {64, Qt::Key_Up, 56},
        {0, Qt::Key_Up, 0},       {0, Qt::Key_Left, 0},     {255, Qt::Key_Down, 255}, {255, Qt::Key_Right, 255},
        {120, Qt::Key_Down, 120}, {248, Qt::Key_Left, 127}, {63, Qt::Key_Right, 184}, {135, Qt::Key_Right, 135},
        {192, Qt::Key_Up, 184},
    };
    for (const Move& move : moves) {
        window->bits(move.from).setFocus();
        QTest::keyClick(window->page(), move.key);
        EXPECT_TRUE(window->bits(move.to).hasFocus())
            << move.from << " key " << move.key << ": at " << window->page()->focused_box();
    }
}

} // namespace
} // namespace queltan::testing
