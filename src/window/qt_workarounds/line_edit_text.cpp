// The line edit's text runs: a line edit's interface with its whole text as one attribute run (see
// the table in qt_workarounds.h).
#include <algorithm>
#include <cstdlib>

#include <QAccessibleWidget>
#include <QLineEdit>

#include "window/qt_workarounds/qt_workarounds.h"

namespace queltan::qt_workarounds {
namespace {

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

bool probing = false;

// Whether Qt's own interface for a line edit answers attributes() with an empty run at a character,
// asked once of a field of its own.
bool qt_splits_runs()
{
    static const bool splits = [] {
        probing = true;
        const QLineEdit probe(QStringLiteral("ab"));
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(const_cast<QLineEdit*>(&probe));
        probing = false;
        QAccessibleTextInterface* text = own ? own->textInterface() : nullptr;
        int start = -1;
        int end = -1;
        if (text)
            text->attributes(0, &start, &end);
        const bool broken = start != 0 || end != 2;
        qCDebug(qt_log,
                broken ? "Qt's line edit gives each character an empty text run: one run over the text instead"
                       : "Qt's line edit gives its text one run: Qt's own interface is kept");
        return broken;
    }();
    return splits;
}

} // namespace

QAccessibleInterface* line_edit_interface(QLineEdit* field)
{
    if (probing || !qt_splits_runs())
        return nullptr;
    return new FieldAccessible(field);
}

} // namespace queltan::qt_workarounds
