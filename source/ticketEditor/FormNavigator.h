// The focus protocol of the destination form: which field is active, what
// happens when the keyboard focus or the Tab key moves from one field to
// another, and the one help balloon. The lookup view owns one navigator
// over the fields of its current form.
//
// Leaving a field whose input is not valid beeps, shows the field's balloon
// and gives the focus back to it; a field that refuses its value raises its
// balloon. The balloon
// shows the message of the field whose code a bubbleEvent names.
#pragma once

#include "ticketEditor/Bubble.h"
#include "ticketEditor/FormField.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class Bubble;

// The warning sound of the form: QApplication::beep unless a hook is set
// (tests count the beeps); an empty hook restores the sound.
void formBeep();
void setFormBeepHook(std::function<void()> hook);

class FormNavigator : public QObject {
    Q_OBJECT
  public:
    using FieldList = std::vector<std::shared_ptr<FormField>>;

    explicit FormNavigator(QObject* parent = nullptr);
    ~FormNavigator() override;

    // The fields in form (and Tab) order. Their tabKeyPressed and
    // bubbleEvent signals are connected to this navigator; the balloon of
    // the previous fields is deleted.
    void setFields(FieldList fields);
    // Drops the fields and the balloon.
    void clear();
    const FieldList& fields() const { return mFields; }

    FormField* activeField() const;
    FormField* fieldOwning(const QWidget* widget) const;
    FormField* fieldWithCode(const ustring& code) const;
    Bubble* balloon() const { return mBalloon.get(); }

    // The active field's answer before the ticket is used: true without an
    // active field; an invalid input beeps and answers false; otherwise
    // tryAccept (which raises the balloon when it refuses).
    bool acceptActiveField();

    // When set, a Tab move goes to the field of the code it answers (when
    // not empty), whatever the direction: the view sends the user to the
    // booking number while it is not checked.
    std::function<ustring()> forcedTargetCode;

  signals:
    void selectNextFormFieldSignal(QString i_ffcode, bool i_backTab);
    // A field's editor is about to take the focus: the view scrolls it into
    // sight.
    void editorTargeted(QWidget* editor);

  public slots:
    void trackEditFormFocusChanged(QWidget* old, QWidget* now);
    void handleTabKeyFromFormField(FormField* in_field, bool i_backTab);
    void selectNextFormField(QString i_ffcode, bool i_backTab);
    void bubbleEvent(QString i_code);

  private:
    // Invalid input: a beep and the field's balloon (its message says why).
    void refuse(FormField* field);
    std::shared_ptr<FormField> sharedField(const FormField* field) const;

    FieldList mFields;
    // The one help balloon, a window of its own (no parent).
    std::unique_ptr<Bubble> mBalloon;
};
