// The lookup view's form: its rebuild from the ticket schema once per turn
// of the event loop, the fields of each row, the focus and Tab moves the
// navigator makes, and the page the web view shows for the active field.
#include "ticketEditor/LookupView.h"

#include "ticketEditor/FFReference.h"
#include "ticketEditor/FFSize.h"
#include "ticketEditor/FFTicketChoices.h"
#include "ticketEditor/FFUserFields.h"
#include "ticketEditor/InfoWebView.h"
#include "ticketHandling/FieldList.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"

#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"
#include "widgets/CallLater.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTableView>

#include <set>

namespace {

// Deletes every item of a layout, nested layouts emptied first. Widgets go
// through deleteLater: one of them may be the sender of a slot that is still
// running.
void clearLayout(QLayout* layout) {
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* nested = item->layout()) {
            clearLayout(nested);
        } else if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    layout->invalidate();
}

// The field of a built-in code; null for other codes.
std::unique_ptr<FormField> createBuiltInField(const ustring& code, LookupTicketModel* model,
                                              QTableView* table) {
    if (code == "operator")
        return std::make_unique<FFOperator>(model, table);
    if (code == "settings")
        return std::make_unique<FFSettings>(model, table);
    if (code == "colour")
        return std::make_unique<FFColour>(model, table);
    if (code == "country")
        return std::make_unique<FFCountry>(model, table);
    if (code == "publisher")
        return std::make_unique<FFPublisher>(model, table);
    if (code == "publication")
        return std::make_unique<FFPublication>(model, table);
    if (code == "section")
        return std::make_unique<FFSection>(model, table);
    if (code == "style")
        return std::make_unique<FFStyle>(model, table);
    if (code == "size_name")
        return std::make_unique<FFSizeName>(model, table);
    return nullptr;
}

bool isBuiltInCode(const ustring& code) {
    static const std::set<ustring> codes = {"operator",    "settings",  "country", "publisher",
                                            "publication", "section",   "style",   "colour",
                                            "size_name",   "size_value"};
    return codes.count(code) != 0;
}

} // namespace

// ---- form rebuild

void LookupView::scheduleFormReload() {
    if (mReloadPending)
        return;
    mReloadPending = true;
    std::weak_ptr<bool> alive = mAlive;
    callLater(0, [alive, this] {
        if (alive.lock())
            editFormLoadCurrentSelectionDeferred();
    });
}

void LookupView::scheduleFormReload(const ustring& code) {
    if (mReloadPending)
        return;
    mPendingFocusCode = code;
    scheduleFormReload();
}

void LookupView::editFormLoadCurrentSelectionDeferred() {
    if (!mReloadPending)
        return;
    if (mCallDepth > 0) {
        // Asked from a nested event loop of a view call: after the call.
        mReloadAfterCall = true;
        return;
    }
    mReloadPending = false;
    ViewCall call(*this);
    const std::shared_ptr<BDestination> destination = mModel->currentDestination();
    std::vector<std::shared_ptr<umessage>> definitions;
    try {
        auto list = ticketFieldList(usesGwgTicket(destination.get()));
        MetadataSchema schema(list);
        for (std::size_t i = 0; i < schema.size(); ++i)
            if (auto element = schema.elementAt(i))
                definitions.push_back(element);
    } catch (const std::exception& error) {
        TS_LOG_ERROR("LookupView::editFormLoadCurrentSelectionDeferred") << error.what();
    }
    const bool showBleed = !destination || !destination->size() || destination->size()->hasBleed();
    ustring key = destination ? "-with_dest" : "-no_dest";
    for (const auto& definition : definitions)
        key += "-" + definition->what();
    if (showBleed)
        key += "-show_bleed";
    key += "-" + TSPreferences::read("UserUnits");

    ustring savedCode;
    QString savedText;
    if (FormField* focused = mNavigator.fieldOwning(focusWidget())) {
        savedCode = focused->code();
        if (auto* line = qobject_cast<FFLineEdit*>(focused); line && line->lineEdit())
            savedText = line->lineEdit()->text();
    }
    if (key != mFormKey) {
        rebuildForm(definitions, destination != nullptr, showBleed);
        mFormKey = key;
    }
    const FormNavigator::FieldList fields = mNavigator.fields();
    for (const auto& field : fields)
        field->loadFromDestination();

    ustring target = savedCode;
    if (!mPendingFocusCode.empty() && mPendingFocusCode != savedCode) {
        target = mPendingFocusCode;
        savedText.clear();
    }
    if (mClearText) {
        savedText.clear();
        mClearText = false;
    }
    mPendingFocusCode = "publication";

    bool entered = false;
    if (FormField* field = mNavigator.fieldWithCode(target)) {
        if (field->isEditable()) {
            if (auto* line = qobject_cast<FFLineEdit*>(field))
                line->setDefaultText(savedText);
            field->setTarget2();
            entered = field->enter();
            if (scrollArea && field->editor())
                scrollArea->ensureWidgetVisible(field->editor(), 50, 50);
        } else {
            mNavigator.handleTabKeyFromFormField(field, false);
        }
    }
    if (!entered)
        if (FormField* active = mNavigator.activeField())
            active->bindLookupTable();
    mModel->findDuplicateDestinations();
    updateDestinationStatus();
}

void LookupView::rebuildForm(const std::vector<std::shared_ptr<umessage>>& definitions,
                             bool withDestination, bool showBleed) {
    ++mBuildCount;
    // The old fields live until the next rebuild: one of them may be the
    // sender of a slot that is still on the stack. They no longer count as
    // active, nor follow the lookup table or the preferences: the new form's
    // fields own them now.
    mRetiredFields = mNavigator.fields();
    for (const auto& field : mRetiredFields) {
        field->disconnect(this);
        field->retire();
    }
    mNavigator.clear();
    if (lookupTable)
        lookupTable->setModel(nullptr);
    auto* grid = form ? qobject_cast<QGridLayout*>(form->layout()) : nullptr;
    if (!grid)
        return;
    clearLayout(grid);

    FormNavigator::FieldList list;
    int row = 0;
    QTableView* table = lookupTable;
    LookupTicketModel* model = mModel.get();
    for (const auto& definition : definitions) {
        const ustring code = definition->what();
        const bool enabled = withDestination || code == "operator" || code == "settings";
        if (code == "size_value") {
            for (bool width : {false, true}) {
                auto size = std::make_shared<FFSize>(model, width, showBleed, table);
                std::shared_ptr<FormField> bleed;
                if (showBleed)
                    bleed = std::make_shared<FFBleed>(model, width, table);
                addFieldRow(row++, size, bleed, enabled, list);
            }
            continue;
        }
        std::unique_ptr<FormField> made;
        if (isBuiltInCode(code)) {
            made = createBuiltInField(code, model, table);
        } else {
            made = createUserField(model, table, userFieldDefinitionFrom(*definition));
        }
        if (!made)
            continue;
        addFieldRow(row++, std::move(made), nullptr, enabled, list);
    }
    grid->addItem(new QSpacerItem(0, 999, QSizePolicy::Maximum, QSizePolicy::Maximum), row, 0);
    mNavigator.setFields(std::move(list));
}

void LookupView::addFieldRow(int row, std::shared_ptr<FormField> first,
                             std::shared_ptr<FormField> second, bool enabled,
                             FormNavigator::FieldList& list) {
    auto* grid = qobject_cast<QGridLayout*>(form->layout());
    QLabel* labels[2] = {nullptr, nullptr};
    QWidget* widgets[2] = {nullptr, nullptr};
    const std::shared_ptr<FormField> pair[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const auto& field = pair[i];
        if (!field)
            continue;
        field->createWidgets(labels[i], widgets[i]);
        labels[i]->setParent(form);
        if (widgets[i])
            widgets[i]->setParent(form);
        if (QWidget* editor = field->editor())
            editor->setEnabled(enabled);
        list.push_back(field);
        connect(field.get(), &FormField::changeWebViewContent, this, &LookupView::on_updateWebView);
        connect(field.get(), &FormField::changeAffectingAllFields, this,
                &LookupView::on_field_changeAffectingAllFields);
        connect(field.get(), &FormField::forceRegrouping, this,
                &LookupView::on_field_forceRegrouping);
    }
    grid->addWidget(labels[0], row, 0);
    if (!second) {
        if (widgets[0])
            grid->addWidget(widgets[0], row, 1);
        return;
    }
    auto* box = new QHBoxLayout();
    if (widgets[0])
        box->addWidget(widgets[0]);
    box->addWidget(labels[1]);
    if (widgets[1])
        box->addWidget(widgets[1]);
    grid->addLayout(box, row, 1);
}

// ---- focus, Tab and the web page

bool LookupView::acceptActiveField() {
    return mNavigator.acceptActiveField();
}

void LookupView::trackEditFormFocusChanged(QWidget* old, QWidget* now) {
    mNavigator.trackEditFormFocusChanged(old, now);
}

void LookupView::handleTabKeyFromFormField(FormField* in_field, bool i_backTab) {
    mNavigator.handleTabKeyFromFormField(in_field, i_backTab);
}

void LookupView::selectNextFormField(QString i_ffcode, bool i_backTab) {
    mNavigator.selectNextFormField(i_ffcode, i_backTab);
}

void LookupView::bubbleEvent(QString i_code) {
    mNavigator.bubbleEvent(i_code);
}

// The page goes to the web view in a later turn of the event loop, once
// for however many requests came before it (the last one wins): a page
// handed to the web engine costs the GUI thread tens of milliseconds, and
// it came on top of the form's rebuild in the same turn.
void LookupView::on_updateWebView(QString d) {
    if (!webView)
        return;
    mPendingWebPage = std::move(d);
    if (mWebPagePending)
        return;
    mWebPagePending = true;
    std::weak_ptr<bool> alive = mAlive;
    callLater(0, [alive, this] {
        if (!alive.lock())
            return;
        mWebPagePending = false;
        const QString page = std::move(mPendingWebPage);
        mPendingWebPage.clear();
        if (webView)
            showRequestedPage(webView, page, *mModel, reader());
    });
}
