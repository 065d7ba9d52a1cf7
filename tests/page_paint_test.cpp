// What a page step paints and sends: the page's own controls, never the buttons, and no box signals.
#include <QSignalSpy>

#include <map>

#include "gui_fixture.h"

namespace queltan::testing {
namespace {

// Counts the paint events each watched widget receives.
class PaintCounter : public QObject {
    Q_OBJECT
public:
    explicit PaintCounter(const std::vector<QWidget*>& widgets)
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }
    std::map<QObject*, int> paints;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[object];
        return false;
    }
};

class PagePaintTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The first page all clear, the second all set: a step changes every box.
        std::vector<unsigned char> image(2 * page_rows, 0x00);
        std::fill(image.begin() + page_rows, image.end(), 0xFF);
        start(image);
        window->cmd_next_page()->setFocus();
        QCoreApplication::processEvents();
    }
    // Space on ">", as a keyboard user steps.
    void step()
    {
        QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
        QCoreApplication::processEvents();
        ASSERT_EQ(window->lbl_addr()->text(), "8020");
    }
};

TEST_F(PagePaintTest, AStepPaintsThePageAndNoOtherButton)
{
    const std::vector<QWidget*> others = {window->cmd_previous_page(), window->cmd_up_chars(), window->cmd_down_chars(),
                                          window->cmd_save(), window->cmd_goto_page()};
    std::vector<QWidget*> watched = others;
    watched.push_back(window.get());
    PaintCounter counter(watched);
    step();
    EXPECT_GE(counter.paints[window.get()], 1) << "the page was painted";
    for (QWidget* button : others)
        EXPECT_EQ(counter.paints[button], 0) << button->objectName().toStdString();
}

TEST_F(PagePaintTest, APageSetsItsBoxesWithoutSignalsAndAClickStillSendsThem)
{
    QCheckBox* box = window->bits(0);
    QSignalSpy toggled(box, &QAbstractButton::toggled);
    QSignalSpy state_changed(box, &QCheckBox::stateChanged);
    step();
    ASSERT_TRUE(box->isChecked());
    EXPECT_EQ(toggled.count(), 0);
    EXPECT_EQ(state_changed.count(), 0);

    click_box(box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(state().rom_bytes[state().view_offset], 0x7F);
}

} // namespace
} // namespace queltan::testing

#include "page_paint_test.moc"
