// The fields of the destination form. Every field edits one value of the
// ticket's current destination through the lookup ticket model: it creates
// its row label and editor, shows the stored value, writes edits back, says
// whether its input is acceptable and holds the message its help balloon
// shows. A field is also the Qt table model of the form's one shared lookup
// table; fields without choices present an empty model.
//
// FFLineEdit is the base of the single-line fields: Tab and Backtab become
// tabKeyPressed, focus changes ask for the balloon, and the background shows
// the model's state of the field (confirmed or problem).
#pragma once

#include "utils/string/UstringQt.h"
#include "utils/string/ustring.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <memory>

class BDestination;
class LookupTicketModel;
class QAbstractItemView;
class QKeyEvent;
class QLabel;

class QWidget;

class FormField : public QAbstractTableModel {
    Q_OBJECT
  public:
    FormField(LookupTicketModel* model, const ustring& name, QAbstractItemView* lookupTable);
    ~FormField() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Creates the editor on the first call; rowWidget receives the widget
    // the form puts into the field's row. The form owns the widgets.
    virtual QWidget* createEditor(QWidget*& rowWidget) = 0;
    virtual void loadFromDestination() = 0;
    virtual bool isMandatory() const;
    virtual ustring code() const = 0;
    virtual bool ownsWidget(const QWidget* widget) const = 0;
    virtual QWidget* editor() const = 0;
    virtual bool isEditable() const;
    // Plain fields detach the shared lookup table.
    virtual void bindLookupTable();
    // The widget the help balloon points at.
    virtual QWidget* rowWidget() const = 0;
    virtual void commitEdit();
    virtual bool isInputValid();
    virtual bool commitAndAccept();
    virtual void activate();
    // Taken out of a form that was rebuilt: deactivated without committing,
    // and no longer following the shared lookup table or anything else it
    // follows while active.
    virtual void retire();

    // The row label (the name's text in table "metadata", dark red for a
    // mandatory field) and, through createEditor, the row widget.
    void createWidgets(QLabel*& label, QWidget*& rowWidget);
    // The destination of the model's current row; empty when there is none.
    std::shared_ptr<BDestination> destination() const;
    // Activates the field; false when it already was active.
    bool enter();
    // Commits and deactivates an active field.
    void leave();
    // isInputValid of an active field; an inactive field is always valid.
    bool isValid();
    // commitAndAccept of an active field; a refusal asks for the balloon.
    bool tryAccept();

    bool isActive() const { return active; }
    const QString& validationMessage() const { return message; }
    const ustring& fieldName() const { return name; }
    LookupTicketModel* ticketModel() const { return model; }

    // The colour of a mandatory field's label.
    static QColor mandatoryLabelColour();

  signals:
    void changeAffectingAllFields();
    void forceRegrouping();
    void changeWebViewContent(QString i_html);
    void bubbleEvent(QString i_code = QString());

  public slots:
    virtual void setTarget2() = 0;

  protected:
    QAbstractItemView* lookupTable;
    QString message;
    bool active = false;
    ustring name;
    LookupTicketModel* model;
};

Q_DECLARE_METATYPE(FormField*)

class FFLineEdit : public FormField {
    Q_OBJECT
  public:
    FFLineEdit(LookupTicketModel* model, const ustring& name, QAbstractItemView* lookupTable);
    ~FFLineEdit() override;

    QWidget* createEditor(QWidget*& rowWidget) override;
    bool ownsWidget(const QWidget* widget) const override;
    QWidget* editor() const override;
    bool isEditable() const override;
    QWidget* rowWidget() const override;
    void setTarget2() override;
    void commitEdit() override;

    virtual bool handleKeyPress(QKeyEvent* event);

    // Shows a value; a focused editor whose whole text was selected keeps
    // the whole new text selected.
    void setEditorText(const ustring& value);
    // A read-only editor takes no focus.
    void setEditorReadOnly(bool readOnly);
    // Restores typed text after the form was rebuilt: sets text only when
    // it is not empty and the editor is.
    void setDefaultText(const QString& text);
    // Message and background from the model's state of the field.
    void showValidity();
    // Shows a state (0 none, 1 confirmed, 2 problem) as the background.
    void showState(int state);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* lineEdit() const { return edit; }

  signals:
    void tabKeyPressed(FormField* in_field, bool i_backTab);

  public slots:
    virtual void on_editField_textChanged(QString in_text);
    virtual void on_editField_textEdited(QString in_text);

  protected:
    // A line edit named "edit_" + code with this field as event filter,
    // without the text-signal connections.
    QLineEdit* makeLineEdit();

    QPointer<QLineEdit> edit;
};

// The editor text as UTF-8.
ustring editorText(const QLineEdit* edit);
