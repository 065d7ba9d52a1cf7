// What a page step paints and sends: the page's own controls, never the buttons, no box signals, and
// nothing to Qt's accessibility while no assistive technology is active.
#include <QAccessible>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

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
        start_on_first_page();
    }
    // The first page all clear, the second all set: a step changes every box.
    void start_on_first_page()
    {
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

// Counts the accessible interfaces Qt builds for the watched objects. Installed last, so asked
// first; builds nothing itself.
struct InterfaceCounter {
    static inline std::set<const QObject*> watched;
    static inline int built = 0;

    static QAccessibleInterface* build(const QString&, QObject* object)
    {
        if (watched.count(object))
            ++built;
        return nullptr;
    }
};

TEST_F(PagePaintTest, AStepWithoutAssistiveTechnologyAsksNothingOfAccessibility)
{
    ASSERT_FALSE(QAccessible::isActive());
    std::vector<QWidget*> page{window->lbl_addr()};
    for (int index = 0; index < box_count; ++index)
        page.push_back(window->bits(index));
    for (int row = 0; row < page_rows; ++row)
        page.push_back(window->chars(row));
    // Forgotten, an interface is built again by any look-up: counting builds counts look-ups.
    for (QWidget* control : page) {
        if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(control))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
    }
    InterfaceCounter::watched = {page.begin(), page.end()};
    InterfaceCounter::built = 0;
    QAccessible::installFactory(InterfaceCounter::build);
    QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
    QCoreApplication::processEvents();
    QAccessible::removeFactory(InterfaceCounter::build);
    InterfaceCounter::watched.clear();

    EXPECT_EQ(InterfaceCounter::built, 0);
    EXPECT_EQ(window->lbl_addr()->text(), "8020");
    EXPECT_EQ(window->chars(31)->text(), "FF:");
    EXPECT_TRUE(window->bits(255)->isChecked());
}

// Box 0 after a step from a clear page to a set one, changed right away by each way in, through a
// pointer kept from before the step: the change starts from the page's check, reaches the image once
// and sends the box's signals once.
TEST_F(PagePaintTest, EveryWayOfChangingABoxRightAfterAStepStartsFromThePage)
{
    const std::vector<std::pair<const char*, std::function<void(QCheckBox*, QAccessibleActionInterface*)>>> ways = {
        {"mouse", [](QCheckBox* box, QAccessibleActionInterface*) { click_box(box); }},
        {"Space", [](QCheckBox* box, QAccessibleActionInterface*) { QTest::keyClick(box, Qt::Key_Space); }},
        {"click()", [](QCheckBox* box, QAccessibleActionInterface*) { box->click(); }},
        {"toggle action",
         [](QCheckBox*, QAccessibleActionInterface* action) {
             action->doAction(QAccessibleActionInterface::toggleAction());
         }},
    };
    for (const auto& [way, change] : ways) {
        SCOPED_TRACE(way);
        start_on_first_page();
        QCheckBox* box = window->bits(0);
        QAccessibleActionInterface* action = QAccessible::queryAccessibleInterface(box)->actionInterface();
        QSignalSpy toggled(box, &QAbstractButton::toggled);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0) // stateChanged is deprecated from 6.7 on
        QSignalSpy state_changed(box, &QCheckBox::checkStateChanged);
#else
        QSignalSpy state_changed(box, &QCheckBox::stateChanged);
#endif
        QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
        ASSERT_TRUE(window->is_box_checked(0));
        EXPECT_EQ(toggled.count(), 0) << "the page's own change";
        EXPECT_EQ(state_changed.count(), 0) << "the page's own change";
        window->relabels.fill(0);

        change(box, action);
        EXPECT_EQ(state().rom_bytes[state().view_offset], 0x7F);
        EXPECT_EQ(window->relabels[0], 1);
        EXPECT_EQ(toggled.count(), 1);
        EXPECT_EQ(state_changed.count(), 1);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(window->is_box_checked(0));
    }
}

// Assistive technology that starts after a step finds every box and label showing the page.
TEST_F(PagePaintTest, AssistiveTechnologyThatStartsFindsThePage)
{
    std::vector<QCheckBox*> boxes;
    for (int index = 0; index < box_count; ++index)
        boxes.push_back(window->bits(index));
    std::vector<QLabel*> labels{window->lbl_addr()};
    for (int row = 0; row < page_rows; ++row)
        labels.push_back(window->chars(row));
    QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);

    QAccessible::setActive(true); // what Qt's bridge tells when a screen reader starts
    QAccessible::setActive(false);
    for (QCheckBox* box : boxes)
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(labels[0]->text(), "8020");
    for (std::size_t row = 1; row < labels.size(); ++row)
        EXPECT_EQ(labels[row]->text(), "FF:") << row;
}

} // namespace
} // namespace queltan::testing

#include "page_paint_test.moc"
