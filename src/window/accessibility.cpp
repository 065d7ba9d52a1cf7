#include "window/accessibility.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "window/bit_box.h"
#include "window/editor_window.h"
#include "window/page_label.h"

namespace queltan {
namespace {

// An AT-SPI object reference: the bus name of the application and the object's path.
struct AtspiReference {
    QString bus;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& out, const AtspiReference& reference)
{
    out.beginStructure();
    out << reference.bus << reference.path;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, AtspiReference& reference)
{
    in.beginStructure();
    in >> reference.bus >> reference.path;
    in.endStructure();
    return in;
}

} // namespace
} // namespace queltan

Q_DECLARE_METATYPE(queltan::AtspiReference)

namespace queltan {
namespace {

class BitBoxAccessible : public QAccessibleWidget {
public:
    BitBoxAccessible(BitBox* box, EditorWindow* window)
        : QAccessibleWidget(box, QAccessible::CheckBox), box_(box), window_(window)
    { }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name: return window_->box_name(box_->index());
        case QAccessible::Description: return row_label()->text();
        default: return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = box_->isChecked();
        return state;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto relations = QAccessibleWidget::relations(match);
        if (match & QAccessible::Labelled) {
            if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(row_label()))
                relations.append({label, QAccessible::Labelled});
        }
        return relations;
    }

    // Toggling goes through the box's own toggle(), which the window hears as any other change.
    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (box_->isEnabled())
                box_->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QLabel* row_label() const { return window_->chars(box_->index() / row_bits); }

    BitBox* box_;
    EditorWindow* window_;
};

// The text field of the Goto dialog (any QLineEdit of the program), as Qt's own interface for it
// but for one answer: Qt says each character is a text attribute run of its own, empty (start and
// end both at the character), and a screen reader that joins those runs into the line it speaks
// ends the line one character short ("800" for "8000"). A line edit has no text attributes, so its
// whole text is one run.
class FieldAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit FieldAccessible(QLineEdit* field) : QAccessibleWidget(field, QAccessible::EditableText), field_(field) { }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return shown();
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Description && text.isEmpty())
            text = field_->placeholderText();
        return text;
    }
    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        if (!field_->isReadOnly())
            field_->setText(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = field_->isReadOnly();
        state.editable = !field_->isReadOnly();
        state.passwordEdit = field_->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && field_->hasSelectedText()) {
            *start = field_->selectionStart();
            *end = *start + field_->selectedText().size();
        }
    }
    int selectionCount() const override { return field_->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            field_->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            field_->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field_->cursorPosition(); }
    void setCursorPosition(int position) override { field_->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int offset) const override
    {
        const QString all = shown();
        if (offset < 0 || offset >= all.size())
            return {};
        // Where the caret stands before and after the character.
        const int left = x_at(offset);
        const int right = x_at(offset + 1);
        const QRect line = field_->contentsRect();
        return QRect(field_->mapToGlobal(QPoint(std::min(left, right), line.top())),
                     QSize(std::abs(right - left), line.height()));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = field_->mapFromGlobal(point);
        return field_->rect().contains(local) ? field_->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int start, int end) override
    {
        field_->setCursorPosition(end);
        field_->setCursorPosition(start);
    }
    QString attributes(int offset, int* start, int* end) const override
    {
        const int count = characterCount();
        if (offset < 0 || offset > count) {
            *start = *end = -1;
        } else {
            *start = 0;
            *end = count;
        }
        return {};
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        if (!field_->isReadOnly())
            field_->setText(field_->text().replace(start, end - start, text));
    }

private:
    QString shown() const { return field_->echoMode() == QLineEdit::Normal ? field_->text() : field_->displayText(); }
    // Where the caret would stand at `offset`, for a field whose text fits it (the Goto field's does).
    int x_at(int offset) const
    {
        const QRect line = field_->contentsRect();
        const QFontMetrics metrics(field_->font());
        return line.left() + metrics.horizontalAdvance(shown().left(offset));
    }

    QLineEdit* field_;
};

// The window. A screen reader finds what a mouse press hit by asking the window's children in turn
// whether they hold the point, each question a round trip to this program; with the grid first, a
// press on a button was found after some 300 children, twice a click (press and release), which
// took seconds. The window's own controls come first, then the grid's boxes and row labels.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(EditorWindow* window) : QAccessibleWidget(window, QAccessible::Window) { }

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
    QList<QWidget*> children() const
    {
        const auto* window = static_cast<const EditorWindow*>(widget());
        QList<QWidget*> controls;
        QList<QWidget*> grid;
        for (QObject* object : window->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // As Qt's own list: no dialogs (they are windows), no focus frame a style may add.
            if (!child || child->isWindow() || qobject_cast<QFocusFrame*>(child))
                continue;
            const bool in_grid =
                qobject_cast<BitBox*>(child) || (qobject_cast<QLabel*>(child) && child != window->lbl_addr());
            (in_grid ? grid : controls).append(child);
        }
        return controls + grid;
    }
};

QAccessibleInterface* editor_interfaces(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("QLineEdit")) {
        if (auto* field = qobject_cast<QLineEdit*>(object))
            return new FieldAccessible(field);
    } else if (auto* box = qobject_cast<BitBox*>(object)) {
        if (auto* window = qobject_cast<EditorWindow*>(box->parentWidget()))
            return new BitBoxAccessible(box, window);
    } else if (auto* window = qobject_cast<EditorWindow*>(object)) {
        return new WindowAccessible(window);
    }
    return nullptr;
}

// The grid changes being held back (see hold_grid_changes), and the update handler that was in place.
struct HeldChanges {
    bool holding = false;
    QAccessible::UpdateHandler previous = nullptr;
    std::vector<std::pair<QPointer<QObject>, QAccessible::Event>> changes;
    std::chrono::steady_clock::time_point last_step;
};

// How long the page must stay still before its changes are told: time for a screen reader to take a
// step's announcement first (it has it within a tenth of a second when nothing stands before it), and
// for a quick run of steps, a double click or a held key, to be told once at its end.
constexpr std::chrono::milliseconds quiet_time{500};

HeldChanges& held()
{
    static HeldChanges changes;
    return changes;
}

void pass_on(QAccessibleEvent* event)
{
    if (QAccessible::UpdateHandler previous = held().previous) {
        previous(event);
        return;
    }
    // Without a handler, updateAccessibility hands the event to the bridge.
    const QAccessible::UpdateHandler mine = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(mine);
}

// A box without focus or a label: what a screen reader notes but does not speak.
bool in_background(const QObject* object)
{
    if (const auto* box = qobject_cast<const BitBox*>(object))
        return !box->hasFocus();
    return qobject_cast<const PageLabel*>(object) != nullptr;
}

void hold_grid_change(QAccessibleEvent* event)
{
    const bool checked = event->type() == QAccessible::StateChanged &&
        static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
    if (!(checked || event->type() == QAccessible::NameChanged) || !in_background(event->object())) {
        pass_on(event);
        return;
    }
    auto& changes = held().changes;
    const std::pair<QPointer<QObject>, QAccessible::Event> change{event->object(), event->type()};
    if (std::find(changes.begin(), changes.end(), change) == changes.end())
        changes.push_back(change);
}

void release_grid_changes()
{
    HeldChanges& state = held();
    QAccessible::installUpdateHandler(state.previous);
    state.holding = false;
    const auto changes = std::exchange(state.changes, {});
    // What the bridge sends is read from the object now: a box's current state, a label's text.
    for (const auto& [object, kind] : changes) {
        if (!object)
            continue;
        if (kind == QAccessible::StateChanged) {
            QAccessible::State checked;
            checked.checked = true;
            QAccessibleStateChangeEvent event(object, checked);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleEvent event(object, kind);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void release_when_quiet(std::chrono::milliseconds wait)
{
    QTimer::singleShot(wait, QCoreApplication::instance(), [] {
        const auto still = std::chrono::steady_clock::now() - held().last_step;
        if (still < quiet_time)
            release_when_quiet(std::chrono::ceil<std::chrono::milliseconds>(quiet_time - still));
        else
            release_grid_changes();
    });
}

} // namespace

void hold_grid_changes()
{
    if (!QAccessible::isActive())
        return;
    HeldChanges& state = held();
    state.last_step = std::chrono::steady_clock::now();
    if (state.holding)
        return;
    state.holding = true;
    state.previous = QAccessible::installUpdateHandler(hold_grid_change);
    release_when_quiet(quiet_time);
}

void install_accessibility()
{
    static const bool installed = (QAccessible::installFactory(editor_interfaces), true);
    (void)installed;
}

void tell_text_changed(QObject* object, QAccessible::Event kind)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    if (!accessible)
        return;
    // The connection Qt's AT-SPI bridge opened to the accessibility bus, found by the name Qt gives it.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected()) { // another bridge, or none yet: Qt's own event is all there is
        QAccessibleEvent event(object, kind);
        QAccessible::updateAccessibility(&event);
        return;
    }
    static const QMetaType registered = qDBusRegisterMetaType<AtspiReference>();
    (void)registered;
    static const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    const bool name = kind == QAccessible::NameChanged;
    QDBusMessage change =
        QDBusMessage::createSignal(prefix + QString::number(QAccessible::uniqueId(accessible)),
                                   QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    const QString text = accessible->text(name ? QAccessible::Name : QAccessible::Description);
    change.setArguments({name ? QStringLiteral("accessible-name") : QStringLiteral("accessible-description"), 0, 0,
                         QVariant::fromValue(QDBusVariant(text)),
                         QVariant::fromValue(AtspiReference{bus.baseService(), QDBusObjectPath(prefix + "root")})});
    bus.send(change);
}

} // namespace queltan
