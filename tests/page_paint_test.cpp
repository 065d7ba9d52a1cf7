// What a page step paints and asks: the page, never the buttons, and nothing of Qt's accessibility
// while no assistive technology is active; and every way to a box meets the page shown.
#include <QAccessible>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/row_glyph.h"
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
        ASSERT_EQ(window->lbl_addr().text(), "8020");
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
    const std::vector<QWidget*> watched{window.get(), window->page()};
    // Forgotten, an interface is built again by any look-up: counting builds counts look-ups.
    for (QWidget* widget : watched) {
        if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
    }
    InterfaceCounter::watched = {watched.begin(), watched.end()};
    InterfaceCounter::built = 0;
    QAccessible::installFactory(InterfaceCounter::build);
    QTest::keyClick(window->cmd_next_page(), Qt::Key_Space);
    QCoreApplication::processEvents();
    QAccessible::removeFactory(InterfaceCounter::build);
    InterfaceCounter::watched.clear();

    EXPECT_EQ(InterfaceCounter::built, 0);
    EXPECT_EQ(window->lbl_addr().text(), "8020");
    EXPECT_EQ(window->chars(31).text(), "FF:");
    EXPECT_TRUE(window->bits(255).isChecked());
}

using PageStateTest = GuiTest;

// Every way to read box 0 and its row label, and every way to change the box, right after a page
// step, a Goto and a drag over ">": each reads the page shown and changes it, and the image, once.
// Pages alternate all clear and all set, so a way that read or wrote an earlier page would show.
TEST_F(PageStateTest, EveryWayToReadOrChangeABoxMeetsThePageShown)
{
    struct Way {
        const char* name;
        std::function<void(CountingWindow&)> change;
    };
    const std::vector<Way> changes = {
        {"mouse", [](CountingWindow& w) { click_box(w.bits(0)); }},
        {"Space", [](CountingWindow& w) { key_on_box(w.bits(0), Qt::Key_Space); }},
        {"toggle action",
         [](CountingWindow& w) {
             w.bits(0).accessible()->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
        {"bits(0).setChecked", [](CountingWindow& w) { w.bits(0).setChecked(!w.bits(0).isChecked()); }},
        {"bits(0).toggle", [](CountingWindow& w) { w.bits(0).toggle(); }},
        // What the editor does after the toolkit flipped a box.
        {"the port",
         [](CountingWindow& w) {
             w.set_box_checked(0, !w.is_box_checked(0));
             w.editor().bits_Click(0);
         }},
    };
    struct Moment {
        const char* name;
        std::function<void(CountingWindow&, DialogDriver&)> go;
        int offset;
    };
    const std::vector<Moment> moments = {
        {"page step", [](CountingWindow& w, DialogDriver&) { QTest::mouseClick(w.cmd_next_page(), Qt::LeftButton); },
         32},
        {"Goto",
         [](CountingWindow& w, DialogDriver& driver) {
             driver.then(DialogDriver::type("8040"));
             QTest::mouseClick(w.cmd_goto_page(), Qt::LeftButton);
         },
         64},
        {"drag over >",
         [](CountingWindow& w, DialogDriver&) {
             PageButton* next = w.cmd_next_page();
             for (int move = 0; move < 2; ++move) {
                 const QPointF at(10, 5);
                 QCoreApplication::postEvent(next,
                                             new QMouseEvent(QEvent::MouseMove, at, next->mapToGlobal(at), Qt::NoButton,
                                                             Qt::LeftButton, Qt::NoModifier));
             }
             QTest::mousePress(next, Qt::LeftButton);
             QTest::mouseRelease(next, Qt::LeftButton);
         },
         96},
    };
    std::vector<unsigned char> image(rom_size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = (i / page_rows) % 2 ? 0xFF : 0x00;
    for (const Moment& moment : moments) {
        for (const Way& way : changes) {
            SCOPED_TRACE(std::string(moment.name) + ", " + way.name);
            start(image);
            CountingWindow& w = *window;
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
            moment.go(w, dialogs);
            EditorState& shown_state = state();
            ASSERT_EQ(shown_state.view_offset, moment.offset);
            const std::uint8_t shown = image[moment.offset];
            const QString address = QString::number(0x8000 + moment.offset, 16).toUpper();

            // Every way to read it, on the page shown.
            const bool set = shown & 0x80;
            EXPECT_EQ(w.bits(0).isChecked(), set);
            EXPECT_EQ(w.is_box_checked(0), set);
            EXPECT_EQ(w.bits(0).accessible()->state().checked, set);
            EXPECT_EQ(w.bits(0).accessible()->text(QAccessible::Name), address + " bit 7");
            const QString label = QString::fromStdString(row_label(shown));
            EXPECT_EQ(w.chars(0).text(), label);
            EXPECT_EQ(w.chars(0).accessible()->text(QAccessible::Name), label);
            EXPECT_EQ(w.bits(0).accessible()->text(QAccessible::Description), label);
            EXPECT_EQ(w.lbl_addr().text(), address);
            EXPECT_EQ(w.lbl_addr().accessible()->text(QAccessible::Name), address);
            // What the box shows: what the box of the same check beside it shows (less the pixel
            // the neighbour covers).
            EXPECT_EQ(w.grab(w.bits(1).geometry().adjusted(0, 0, -1, -1)).toImage(),
                      w.grab(w.bits(2).geometry().adjusted(0, 0, -1, -1)).toImage());
            const QImage box_shown = w.grab(w.bits(0).geometry().adjusted(1, 1, -1, -1)).toImage();

            // Each way to change it: once, from the page shown.
            w.relabels.fill(0);
            auto expected = shown_state.rom_bytes;
            way.change(w);
            const std::uint8_t edited = shown ^ 0x80;
            expected[moment.offset] = edited;
            EXPECT_TRUE(shown_state.rom_bytes == expected) << "not the one byte changed, once";
            std::array<int, page_rows> once{};
            once[0] = 1;
            EXPECT_EQ(w.relabels, once);
            EXPECT_EQ(w.bits(0).isChecked(), !set);
            EXPECT_EQ(w.is_box_checked(0), !set);
            EXPECT_EQ(w.bits(0).accessible()->state().checked, !set);
            EXPECT_EQ(w.chars(0).text(), QString::fromStdString(row_label(edited)));
            QTest::mouseMove(&w, QPoint(w.width() - 1, w.height() - 1)); // the pointer leaves the box
            QCoreApplication::processEvents();
            EXPECT_NE(w.grab(w.bits(0).geometry().adjusted(1, 1, -1, -1)).toImage(), box_shown) << "shown";
        }
    }
}

} // namespace
} // namespace queltan::testing

#include "page_paint_test.moc"
