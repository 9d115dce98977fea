/*
 * Supplies the default behaviour of a form field and the editor handling shared by the single-line
 * fields. The calls enter, leave, isValid and tryAccept consult the active flag and then run the
 * virtual hooks activate, commitEdit, isInputValid and commitAndAccept, so a kind of field
 * overrides the hooks and leaves the flag alone. For line edits, eventFilter turns key and focus
 * events into signals, and showValidity copies the model's state of the field into the message and
 * the background.
 */
#include "ticketEditor/FormField.h"

#include "ticketHandling/LookupTicketModel.h"
#include "utils/string/StringTableQt.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Qt needs the pointer type registered under this name before a queued signal can carry it as an
// argument.
const int kFormFieldPointerType = qRegisterMetaType<FormField*>("FormField*");

} // namespace

ustring editorText(const QLineEdit* edit) {
    return edit ? toUstring(edit->text()) : ustring();
}

FormField::FormField(LookupTicketModel* model, const ustring& name, QAbstractItemView* lookupTable)
    : lookupTable(lookupTable), name(name), model(model) {
    (void)kFormFieldPointerType;
}

FormField::~FormField() = default;

int FormField::rowCount(const QModelIndex&) const {
    return 0;
}

int FormField::columnCount(const QModelIndex&) const {
    return 0;
}

QVariant FormField::data(const QModelIndex&, int) const {
    return QVariant();
}

bool FormField::isMandatory() const {
    return false;
}

bool FormField::isEditable() const {
    return false;
}

void FormField::bindLookupTable() {
    if (!lookupTable)
        return;
    // Fetched before setModel, which gives the view another selection model; afterwards the old
    // one could not be reached for disconnecting and deletion.
    QItemSelectionModel* selection = lookupTable->selectionModel();
    if (selection)
        QObject::disconnect(selection, &QItemSelectionModel::selectionChanged, nullptr, nullptr);
    // A null receiver cuts the signal from whichever field was connected, so the handlers of the
    // field bound before go too.
    QObject::disconnect(lookupTable, &QAbstractItemView::doubleClicked, nullptr, nullptr);
    lookupTable->setModel(nullptr);
    // The view does not free the selection model of its previous model.
    if (selection && selection != lookupTable->selectionModel())
        selection->deleteLater();
    lookupTable->reset();
}

void FormField::commitEdit() {}

bool FormField::isInputValid() {
    return true;
}

// With this default a focus move commits twice, because FormNavigator calls tryAccept and then
// leave; commitEdit must therefore bear being repeated.
bool FormField::commitAndAccept() {
    commitEdit();
    return true;
}

void FormField::activate() {
    emit changeWebViewContent(QString());
}

void FormField::retire() {
    active = false;
    if (!lookupTable)
        return;
    // Cuts only this field's connections, unlike bindLookupTable, so that a field that has bound
    // the table since keeps its own.
    QObject::disconnect(lookupTable, nullptr, this, nullptr);
    if (QItemSelectionModel* selection = lookupTable->selectionModel())
        QObject::disconnect(selection, nullptr, this, nullptr);
}

QColor FormField::mandatoryLabelColour() {
    return QColor(153, 51, 51);
}

void FormField::createWidgets(QLabel*& label, QWidget*& rowWidget) {
    label = new QLabel(localised_qstring(name, "metadata"));
    label->setAlignment(Qt::AlignRight);
    if (isMandatory()) {
        QPalette palette = label->palette();
        palette.setBrush(QPalette::All, QPalette::WindowText, mandatoryLabelColour());
        label->setPalette(palette);
    }
    createEditor(rowWidget);
}

std::shared_ptr<BDestination> FormField::destination() const {
    return model ? model->currentDestination() : nullptr;
}

bool FormField::enter() {
    if (active)
        return false;
    // The flag is set only after activate returns, so isActive() still answers false while the
    // hook runs.
    activate();
    active = true;
    return true;
}

// The commit runs while isActive() is still true. A second call does nothing, which lets
// FormNavigator leave one field and then run over the whole list.
void FormField::leave() {
    if (!active)
        return;
    commitEdit();
    active = false;
}

bool FormField::isValid() {
    return active ? isInputValid() : true;
}

// A refusing field stays active, and the caller decides whether the move goes on.
bool FormField::tryAccept() {
    if (!active)
        return true;
    if (commitAndAccept())
        return true;
    emit bubbleEvent(toQString(code()));
    return false;
}

// ---- FFLineEdit

FFLineEdit::FFLineEdit(LookupTicketModel* model, const ustring& name,
                       QAbstractItemView* lookupTable)
    : FormField(model, name, lookupTable) {}

FFLineEdit::~FFLineEdit() {
    // The form owns the editor, so either object may go first; the QPointer is null when the
    // editor already went.
    if (edit)
        edit->removeEventFilter(this);
}

QLineEdit* FFLineEdit::makeLineEdit() {
    auto* line = new QLineEdit();
    line->setObjectName(toQString("edit_" + code()));
    line->installEventFilter(this);
    edit = line;
    return line;
}

// Signals are connected only together with a new editor, so repeated calls do not double them. If
// the form has deleted the widget, the QPointer is null and the next call builds another.
QWidget* FFLineEdit::createEditor(QWidget*& rowWidget) {
    if (!edit) {
        QLineEdit* line = makeLineEdit();
        connect(line, &QLineEdit::textChanged, this, &FFLineEdit::on_editField_textChanged);
        connect(line, &QLineEdit::textEdited, this, &FFLineEdit::on_editField_textEdited);
    }
    rowWidget = edit;
    return edit;
}

bool FFLineEdit::ownsWidget(const QWidget* widget) const {
    // Without the null test a field that has no editor would claim a null widget as its own.
    return widget && widget == edit;
}

QWidget* FFLineEdit::editor() const {
    return edit;
}

bool FFLineEdit::isEditable() const {
    return edit && edit->isEnabled() && !edit->isReadOnly();
}

QWidget* FFLineEdit::rowWidget() const {
    return edit;
}

void FFLineEdit::setTarget2() {
    if (edit)
        edit->setFocus(Qt::TabFocusReason);
}

void FFLineEdit::commitEdit() {
    showValidity();
}

void FFLineEdit::on_editField_textChanged(QString) {}

void FFLineEdit::on_editField_textEdited(QString) {}

// Returning true stops the event in the filter, so Qt does not move the focus itself and the move
// is left to the receiver of tabKeyPressed. Shift+Tab arrives as Key_Backtab.
bool FFLineEdit::handleKeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab) {
        emit tabKeyPressed(this, false);
        return true;
    }
    if (event->key() == Qt::Key_Backtab) {
        emit tabKeyPressed(this, true);
        return true;
    }
    return false;
}

bool FFLineEdit::eventFilter(QObject* watched, QEvent* event) {
    // The line edit's own events only. While it is being destroyed it is no
    // longer a line edit (its last events come from the widget's
    // destructor), and those are let through without reading it as one.
    auto* line = qobject_cast<QLineEdit*>(watched);
    if (line == nullptr || line != edit)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return handleKeyPress(static_cast<QKeyEvent*>(event));
    // Both focus cases return false so that the line edit still handles the event. In a move
    // between fields FocusOut's empty code comes first and FocusIn's code second, so the new
    // field's balloon is the one that remains.
    case QEvent::FocusIn:
        emit bubbleEvent(toQString(code()));
        return false;
    case QEvent::FocusOut:
        emit bubbleEvent(QString());
        return false;
    default:
        return false;
    }
}

void FFLineEdit::setEditorText(const ustring& value) {
    if (!edit)
        return;
    // Read before setText, which drops the selection. A focused empty editor also counts as fully
    // selected, since both texts are empty, and the value put into it ends up selected.
    const bool allSelected = edit->hasFocus() && edit->selectedText() == edit->text();
    edit->setText(toQString(value));
    if (allSelected)
        edit->selectAll();
}

void FFLineEdit::setEditorReadOnly(bool readOnly) {
    if (!edit)
        return;
    // Together with isEditable, which is false for a read-only editor, this keeps both mouse
    // clicks and Tab moves away from the field.
    edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    edit->setReadOnly(readOnly);
}

void FFLineEdit::setDefaultText(const QString& text) {
    if (edit && !text.isEmpty() && edit->text().isEmpty())
        edit->setText(text);
}

// States 1 and 2 replace only the Base colour; any other state takes the whole application
// palette, which also drops a colour set earlier.
void FFLineEdit::showState(int state) {
    if (!edit)
        return;
    QPalette palette = edit->palette();
    if (state == 1)
        palette.setBrush(QPalette::All, QPalette::Base, QColor(221, 221, 255));
    else if (state == 2)
        palette.setBrush(QPalette::All, QPalette::Base, QColor(255, 204, 204));
    else
        palette = QGuiApplication::palette();
    edit->setPalette(palette);
}

void FFLineEdit::showValidity() {
    FieldStatus status;
    if (model)
        status = model->fieldStatus(code());
    // Status 0 empties the message, and FormNavigator shows no balloon for an empty one.
    message = status.status != 0 ? localised_qstring(status.message, "lookup") : QString();
    showState(status.status);
}
