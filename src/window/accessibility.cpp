#include "window/accessibility.h"

#include <array>

#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include "window/page_view.h"
#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan {
namespace {

// One box or label of the page, a child without a widget of its own, as the cells of Qt's item
// views are. It names no object: Qt's look-up of an object's interface would find the cell made
// last for the page instead of the page's own.
class PageCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PageCellAccessible(PageView* page, int cell) : page_(page), cell_(cell) { }

    bool isValid() const override { return page_; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return page_ ? page_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(page_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }

    int cell() const { return cell_; }
    const PageView* page() const { return page_; }

    QString text(QAccessible::Text kind) const override
    {
        if (!page_)
            return {};
        page_->note_read(cell_, kind);
        if (is_box()) {
            switch (kind) {
            case QAccessible::Name: return page_->box_name(cell_);
            case QAccessible::Description: return page_->row_text(cell_ / row_bits);
            default: return {};
            }
        }
        if (kind != QAccessible::Name)
            return {};
        return cell_ == PageView::address_label ? page_->address() : page_->row_text(cell_ - PageView::first_row_label);
    }

    QRect rect() const override
    {
        if (!page_)
            return {};
        const QRect local = PageView::cell_rect(cell_);
        return {page_->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessible::Role role() const override { return is_box() ? QAccessible::CheckBox : QAccessible::StaticText; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!page_)
            return state;
        state.disabled = !page_->isEnabled();
        state.invisible = !page_->isVisible();
        if (is_box()) {
            page_->note_check_read(cell_);
            state.focusable = true;
            state.focused = page_->hasFocus() && page_->focused_box() == cell_;
            state.checkable = true;
            state.checked = page_->is_checked(cell_);
        } else {
            state.readOnly = true;
        }
        return state;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations;
        if (!page_ || !is_box() || !(match & QAccessible::Labelled))
            return relations;
        relations.append({page_cell(*page_, PageView::first_row_label + cell_ / row_bits), QAccessible::Labelled});
        return relations;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface && is_box() ? static_cast<QAccessibleActionInterface*>(this)
                                                                : nullptr;
    }

    // Toggling is an edit as a click is.
    QStringList actionNames() const override { return {toggleAction(), pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override
    {
        if (!page_ || !page_->isEnabled())
            return;
        if (action == toggleAction() || action == pressAction())
            page_->toggle(cell_);
        else if (action == setFocusAction())
            page_->focus_box(cell_);
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    bool is_box() const { return cell_ < box_count; }

    QPointer<PageView> page_;
    int cell_;
};

// The page: its cells are its children, made when first asked for and kept while it lives.
class PageAccessible : public QAccessibleWidget {
public:
    explicit PageAccessible(PageView* page) : QAccessibleWidget(page, QAccessible::Grouping), page_(page) { }
    ~PageAccessible() override
    {
        for (QAccessible::Id id : ids_) {
            if (id)
                QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return PageView::cell_count; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= PageView::cell_count)
            return nullptr;
        if (!ids_[index])
            ids_[index] = QAccessible::registerAccessibleInterface(new PageCellAccessible(page_, index));
        return QAccessible::accessibleInterface(ids_[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* cell = dynamic_cast<const PageCellAccessible*>(child);
        return cell && cell->page() == page_ ? cell->cell() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = page_->mapFromGlobal(QPoint(x, y));
        const int box = page_->box_at(at);
        if (box >= 0)
            return child(box);
        for (int cell = PageView::first_row_label; cell < PageView::cell_count; ++cell) {
            if (PageView::cell_rect(cell).contains(at))
                return child(cell);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return page_->hasFocus() ? child(page_->focused_box()) : nullptr;
    }

private:
    PageView* page_;
    mutable std::array<QAccessible::Id, PageView::cell_count> ids_{};
};

// A widget whose accessible children are the widgets `children()` lists, in its order.
class ListedChildrenAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> all = children();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QObject* object = child ? child->object() : nullptr;
        if (!object || !object->isWidgetType())
            return -1;
        return static_cast<int>(children().indexOf(static_cast<QWidget*>(object)));
    }

private:
    virtual QList<QWidget*> children() const = 0;
};

// The window. A screen reader finds what a mouse press hit by asking the window's children in turn
// whether they hold the point, each question a round trip to this program, and the page lies under
// "Goto" and "Save": the window's own controls come first, then the page.
class WindowAccessible : public ListedChildrenAccessible {
public:
    explicit WindowAccessible(QWidget* window) : ListedChildrenAccessible(window, QAccessible::Window) { }

private:
    QList<QWidget*> children() const override
    {
        QList<QWidget*> controls;
        QList<QWidget*> page;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // As Qt's own list: no dialogs (they are windows), no focus frame a style may add.
            if (!child || child->isWindow() || qobject_cast<QFocusFrame*>(child))
                continue;
            (qobject_cast<PageView*>(child) ? page : controls).append(child);
        }
        return controls + page;
    }
};

// A message box: an alert named by its title, whose message is its description. Some screen readers
// read only the labels of three words or more inside an alert (Orca 48: "Save done!" went unread);
// every one reads an alert's description. The label that shows the message is left out of the
// box's children, or a screen reader that reads both would say the message twice (Orca 43 does).
class MessageAccessible : public ListedChildrenAccessible {
public:
    explicit MessageAccessible(QMessageBox* box) : ListedChildrenAccessible(box, QAccessible::AlertMessage), box_(box)
    { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description && box_->accessibleDescription().isEmpty())
            return box_->text();
        return QAccessibleWidget::text(kind);
    }

private:
    QList<QWidget*> children() const override
    {
        QList<QWidget*> shown;
        for (QObject* object : box_->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (!child || child->isWindow() || child->isHidden())
                continue;
            if (auto* label = qobject_cast<QLabel*>(child); label && label->text() == box_->text())
                continue;
            shown.append(child);
        }
        return shown;
    }

    QMessageBox* box_;
};

// The window that holds the page.
QPointer<QWidget>& editor_window()
{
    static QPointer<QWidget> window;
    return window;
}

QAccessibleInterface* editor_interfaces(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("QLineEdit")) {
        if (auto* field = qobject_cast<QLineEdit*>(object))
            return qt_workarounds::line_edit_interface(field);
    } else if (auto* page = qobject_cast<PageView*>(object)) {
        return new PageAccessible(page);
    } else if (auto* message = qobject_cast<QMessageBox*>(object)) {
        return new MessageAccessible(message);
    } else if (object && object == editor_window()) {
        return new WindowAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

void install_accessibility(QWidget& window)
{
    static const bool installed = (QAccessible::installFactory(editor_interfaces), true);
    (void)installed;
    editor_window() = &window;
}

QAccessibleInterface* page_cell(PageView& page, int cell)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&page);
    return accessible ? accessible->child(cell) : nullptr;
}

void tell_text_changed(QAccessibleInterface* accessible, QAccessible::Event kind)
{
    if (!QAccessible::isActive() || !accessible)
        return;
    if (qt_workarounds::bridge_drops_text_changes() && qt_workarounds::send_text_change(accessible, kind))
        return;
    QAccessibleEvent event(accessible, kind);
    QAccessible::updateAccessibility(&event);
}

void tell_text_changed(QObject* object, QAccessible::Event kind)
{
    if (QAccessible::isActive())
        tell_text_changed(QAccessible::queryAccessibleInterface(object), kind);
}

void retell_text_changed(QObject* object, QAccessible::Event kind)
{
    if (QAccessible::isActive() && qt_workarounds::bridge_drops_text_changes()) {
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object))
            qt_workarounds::send_text_change(accessible, kind);
    }
}

void tell_text_dropped(PageView& page, int cell, QAccessible::Event kind)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* accessible = page_cell(page, cell);
    if (!accessible || qt_workarounds::send_text_dropped(accessible, kind))
        return;
    QAccessibleEvent event(accessible, kind); // another bridge: it has its own way of sending it
    QAccessible::updateAccessibility(&event);
}

void tell_checked(PageView& page, int box)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State checked;
    checked.checked = true;
    QAccessibleStateChangeEvent event(page_cell(page, box), checked);
    QAccessible::updateAccessibility(&event);
}

void tell_box_changed(PageView& page, int box)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* cell = page_cell(page, box);
    // The row's value first: a screen reader that re-reads a renamed box takes its new description
    // as known and would drop a description change that came after.
    tell_text_changed(cell, QAccessible::DescriptionChanged);
    tell_text_changed(cell, QAccessible::NameChanged);
    tell_checked(page, box);
}

void tell_box_focus(PageView& page, int box)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(page_cell(page, box), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace queltan
