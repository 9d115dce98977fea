/*
 * Moves activation and keyboard focus between the fields of the form and shows their messages in
 * one balloon. A Tab key first has the active field checked and accepted, then posts a signal
 * whose slot picks the target and gives it the focus. Activation itself changes in
 * trackEditFormFocusChanged, which commits and leaves the old field before it enters the new one.
 * Both paths work on the list given to setFields, and invalid input stops either of them.
 */
#include "ticketEditor/FormNavigator.h"

#include "ticketEditor/Bubble.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace {

// A function-local static exists from its first use, whatever the order in which other statics are
// initialised.
std::function<void()>& beepHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void formBeep() {
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

void setFormBeepHook(std::function<void()> hook) {
    beepHook() = std::move(hook);
}

FormNavigator::FormNavigator(QObject* parent) : QObject(parent) {
    // Through the event loop, as the view's own signal is: the move happens
    // after the key event that asked for it has been handled.
    connect(this, &FormNavigator::selectNextFormFieldSignal, this,
            &FormNavigator::selectNextFormField, Qt::QueuedConnection);
}

FormNavigator::~FormNavigator() = default;

void FormNavigator::setFields(FieldList fields) {
    // Runs first so that a field present in both the old and the new list ends up connected once,
    // not twice.
    clear();
    mFields = std::move(fields);
    for (const auto& field : mFields) {
        connect(field.get(), &FormField::bubbleEvent, this, &FormNavigator::bubbleEvent,
                Qt::QueuedConnection);
        if (auto* line = qobject_cast<FFLineEdit*>(field.get()))
            connect(line, &FFLineEdit::tabKeyPressed, this,
                    &FormNavigator::handleTabKeyFromFormField);
    }
}

void FormNavigator::clear() {
    mBalloon.reset();
    // Others may share ownership of a field and keep it alive, so its signals to this navigator
    // are cut explicitly.
    for (const auto& field : mFields)
        field->disconnect(this);
    mFields.clear();
}

FormField* FormNavigator::activeField() const {
    for (const auto& field : mFields)
        if (field->isActive())
            return field.get();
    return nullptr;
}

FormField* FormNavigator::fieldOwning(const QWidget* widget) const {
    if (!widget)
        return nullptr;
    for (const auto& field : mFields)
        if (field->ownsWidget(widget))
            return field.get();
    return nullptr;
}

FormField* FormNavigator::fieldWithCode(const ustring& code) const {
    for (const auto& field : mFields)
        if (field->code() == code)
            return field.get();
    return nullptr;
}

// Compares addresses without reading the field, so it also serves as a test of whether a pointer
// belongs to the current form.
std::shared_ptr<FormField> FormNavigator::sharedField(const FormField* field) const {
    for (const auto& f : mFields)
        if (f.get() == field)
            return f;
    return nullptr;
}

void FormNavigator::refuse(FormField* field) {
    formBeep();
    bubbleEvent(toQString(field->code()));
}

bool FormNavigator::acceptActiveField() {
    FormField* field = activeField();
    if (!field)
        return true;
    // Checked before tryAccept, because that may commit the input.
    if (!field->isInputValid()) {
        refuse(field);
        return false;
    }
    return field->tryAccept();
}

void FormNavigator::trackEditFormFocusChanged(QWidget* old, QWidget* now) {
    if (old == now)
        return;
    FormField* next = fieldOwning(now);
    // Focus going to a widget that no field owns, such as the lookup table, leaves the active
    // field active and uncommitted. Focus coming back to the active field also ends here.
    if (!next || next->isActive())
        return;
    if (FormField* previous = fieldOwning(old)) {
        if (!previous->isValid()) {
            refuse(previous);
            std::weak_ptr<FormField> weak = sharedField(previous);
            // Deferred until the current focus change is over; the weak pointer covers a form
            // rebuilt in the meantime. The returning focus raises FocusIn, which asks for this
            // field's balloon again.
            QTimer::singleShot(0, this, [weak] {
                if (auto field = weak.lock())
                    field->setTarget2();
            });
            return;
        }
        // The answer is not used: the focus has already moved, so a refusal only raises the
        // balloon. In a Tab move the same refusal stops the move.
        previous->tryAccept();
        previous->leave();
    }
    // Hold the fields: a leaving field's signals may change the form.
    const FieldList held = mFields;
    // Needed when the old widget belongs to no field, since some field may still be active then;
    // inactive ones return at once.
    for (const auto& field : held)
        field->leave();
    next->enter();
}

void FormNavigator::handleTabKeyFromFormField(FormField* in_field, bool i_backTab) {
    if (mFields.size() < 2 || !sharedField(in_field))
        return;
    // The active field is the one checked, and it need not be the field that sent the key.
    if (FormField* active = activeField()) {
        if (!active->isValid()) {
            refuse(active);
            return;
        }
        if (!active->tryAccept())
            return;
    }
    // Passes the code rather than the pointer, because the slot runs later and looks the field up
    // again in the list of that moment.
    emit selectNextFormFieldSignal(toQString(in_field->code()), i_backTab);
}

void FormNavigator::selectNextFormField(QString i_ffcode, bool i_backTab) {
    const ustring code = toUstring(i_ffcode);
    const auto start = std::find_if(mFields.begin(), mFields.end(),
                                    [&](const auto& f) { return f->code() == code; });
    if (start == mFields.end())
        return;
    FormField* target = nullptr;
    const ustring forced = forcedTargetCode ? forcedTargetCode() : ustring();
    // A forced code that matches no field ends the move; there is no fallback to the neighbouring
    // field.
    if (!forced.empty()) {
        target = fieldWithCode(forced);
        if (!target)
            return;
    } else {
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(mFields.size());
        const std::ptrdiff_t from = start - mFields.begin();
        for (std::ptrdiff_t step = 1; step < n && !target; ++step) {
            // Wraps at both ends; n is added because % keeps the sign of a negative number. With n
            // = 4, going back from 0 gives -1 % 4 = -1, then 3; going forward from 3 gives 0.
            // Steps end at n - 1, so the starting field is not its own target.
            const std::ptrdiff_t i = ((i_backTab ? from - step : from + step) % n + n) % n;
            if (mFields[static_cast<std::size_t>(i)]->isEditable())
                target = mFields[static_cast<std::size_t>(i)].get();
        }
        if (!target)
            return;
    }
    emit editorTargeted(target->editor());
    target->setTarget2();
}

void FormNavigator::bubbleEvent(QString i_code) {
    // The old balloon closes even if the new code has no field or no message to show.
    mBalloon.reset();
    if (i_code.isEmpty())
        return;
    FormField* field = fieldWithCode(toUstring(i_code));
    if (!field || field->validationMessage().isEmpty())
        return;
    mBalloon = std::make_unique<Bubble>();
    mBalloon->showFor(field->rowWidget(), field->validationMessage());
}
