#include "ticketEditor/LookupView.h"

#include "ticketEditor/DestinationModelQt.h"
#include "ticketEditor/FFSize.h"
#include "ticketEditor/FFUserFields.h"
#include "ticketEditor/InfoWebView.h"
#include "ticketHandling/FieldList.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/MessageValues.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"

#include "ticketEditor/FFReference.h"
#include "ticketEditor/FFTicketChoices.h"

#include "liveSync/SyncMissingPublications.h"
#include "app/TSApplication.h"
#include "widgets/AlertsOnce.h"
#include "widgets/CallLater.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenScale.h"
#include "widgets/TSFileDialog.h"
#include "widgets/WebView.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using namespace ticketvalues;
using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_string;

const char kTicketMime[] = "application/ts-ticket";

std::function<std::shared_ptr<TSDBReader>()>& readerSource() {
    static std::function<std::shared_ptr<TSDBReader>()> source;
    return source;
}

std::function<std::shared_ptr<TSDBAccess>()>& accessSource() {
    static std::function<std::shared_ptr<TSDBAccess>()> source;
    return source;
}

std::shared_ptr<TSDBAccess> databaseAccessOfView() {
    if (accessSource())
        return accessSource()();
    return theApplication ? theApplication->databaseAccess() : nullptr;
}

QString lookupQ(const char* key) {
    return localised_qstring(key, "lookup");
}

ustring lookupU(const char* key) {
    return ustring_load(key, "lookup");
}

QString qtext(const ustring& text) {
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

ustring utext(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return ustring(bytes.constData(), static_cast<ustring::size_type>(bytes.size()));
}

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
FormField* createBuiltInField(const ustring& code, LookupTicketModel* model, QTableView* table) {
    if (code == "operator")
        return new FFOperator(model, table);
    if (code == "settings")
        return new FFSettings(model, table);
    if (code == "colour")
        return new FFColour(model, table);
    if (code == "country")
        return new FFCountry(model, table);
    if (code == "publisher")
        return new FFPublisher(model, table);
    if (code == "publication")
        return new FFPublication(model, table);
    if (code == "section")
        return new FFSection(model, table);
    if (code == "style")
        return new FFStyle(model, table);
    if (code == "size_name")
        return new FFSizeName(model, table);
    return nullptr;
}

bool isBuiltInCode(const ustring& code) {
    static const std::set<ustring> codes = {"operator",    "settings",  "country", "publisher",
                                            "publication", "section",   "style",   "colour",
                                            "size_name",   "size_value"};
    return codes.count(code) != 0;
}

// A file's size when it is a regular file; nothing when it cannot be asked.
std::optional<uint64_t> regularFileSize(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    return static_cast<uint64_t>(size);
}

QString bytesLimitText() {
    return QStringLiteral("16 MiB");
}

} // namespace

void setLookupViewDatabase(std::function<std::shared_ptr<TSDBReader>()> reader,
                           std::function<std::shared_ptr<TSDBAccess>()> access) {
    readerSource() = std::move(reader);
    accessSource() = std::move(access);
}

std::vector<ustring> missingPublicationNames(const LookupTicketModel& model) {
    std::vector<ustring> names;
    std::set<ustring> seen;
    for (const ustring& identifier : model.destinationIdentifiers()) {
        const auto destination = model.findDestination(identifier);
        if (!destination || !destination->message())
            continue;
        const umessage& message = *destination->message();
        const ustring publicationName = stringAt(message, "publication", 1);
        const ustring publisherName = stringAt(message, "publisher", 1);
        ustring name;
        if (destination->publisher() && destination->publisher()->publisherID != 0) {
            if (destination->publication() && destination->publication()->publicationID != 0)
                continue;
            name = publicationName;
        } else {
            name = publicationName.empty() ? publisherName : publicationName;
        }
        if (!name.empty() && seen.insert(name).second)
            names.push_back(name);
    }
    return names;
}

// ---- ThreadRelay

void ThreadRelay::post(std::function<void()> call) {
    std::lock_guard<std::mutex> hold(mMutex);
    if (mTarget)
        QMetaObject::invokeMethod(mTarget, std::move(call), Qt::QueuedConnection);
}

void ThreadRelay::detach() {
    std::lock_guard<std::mutex> hold(mMutex);
    mTarget = nullptr;
}

// ---- view calls

LookupView::ViewCall::ViewCall(LookupView& view) : mView(view) {
    ++mView.mCallDepth;
}

LookupView::ViewCall::~ViewCall() {
    if (--mView.mCallDepth > 0)
        return;
    if (!mView.mReloadAfterCall && !mView.mDatabaseChangeAfterCall)
        return;
    // After the call, from the event loop: the call may itself run inside a
    // field's slot.
    std::weak_ptr<bool> alive = mView.mAlive;
    LookupView* view = &mView;
    callLater(0, [alive, view] {
        if (alive.lock())
            view->runDeferredWork();
    });
}

void LookupView::runDeferredWork() {
    if (mCallDepth > 0)
        return; // the call's own end posts again
    const bool database = std::exchange(mDatabaseChangeAfterCall, false);
    const bool reload = std::exchange(mReloadAfterCall, false);
    if (database)
        db_is_changed();
    if (reload && mReloadPending)
        editFormLoadCurrentSelectionDeferred();
}

// ---- construction

LookupView::LookupView(QWidget* parent)
    : QWidget(parent), mModel(std::make_unique<LookupTicketModel>()) {
    qRegisterMetaType<QWidget*>("QWidget*");
    qRegisterMetaType<std::shared_ptr<BDestination>>("std::shared_ptr<BDestination>");
    mRelay = std::make_shared<ThreadRelay>(this);
    connect(this, &LookupView::db_is_changed_signal_from_thread, this, &LookupView::db_is_changed,
            Qt::QueuedConnection);
    std::weak_ptr<ThreadRelay> relay = mRelay;
    if (auto access = databaseAccessOfView()) {
        mDatabaseConnection = access->changed.connect([relay, this] {
            if (auto target = relay.lock())
                target->post([this] { emit db_is_changed_signal_from_thread(); });
        });
    }
    TSPreferences& preferences = TSPreferences::instance();
    mPreferenceConnection = preferences.prefChanged.connect([relay, this](ustring key) {
        if (auto target = relay.lock())
            target->post([this, key] { onPreferenceChanged(key); });
    });
    mUserFieldConnection = mModel->userFieldChanged.connect(
        [this](ustring code, bool* answer) { onUserFieldChanged(code, answer); });
    mNavigator.forcedTargetCode = [this]() -> ustring {
        if (mModel->currentSupportsBookingLookup() && !mModel->currentHasBookingState())
            return "BkNo";
        return ustring();
    };
    connect(&mNavigator, &FormNavigator::editorTargeted, this, [this](QWidget* editor) {
        if (scrollArea && editor)
            scrollArea->ensureWidgetVisible(editor, 50, 50);
    });
    // The view's own signal tells observers of each Tab move; the navigator
    // makes the move through the event loop.
    connect(&mNavigator, &FormNavigator::selectNextFormFieldSignal, this,
            &LookupView::selectNextFormFieldSignal);
}

LookupView::~LookupView() {
    *mAlive = false;
    mAlive.reset();
    mRelay->detach();
    disconnect(qApp, &QApplication::focusChanged, this, &LookupView::trackEditFormFocusChanged);
    mNavigator.clear();
    mRetiredFields.clear();
    mDatabaseConnection.disconnect();
    mPreferenceConnection.disconnect();
    mUserFieldConnection.disconnect();
    if (lookupTable)
        lookupTable->setModel(nullptr);
    // The web view serves the next window when views are kept ready.
    if (webView && returnInfoWebView(webView))
        webView.clear();
}

std::shared_ptr<TSDBReader> LookupView::reader() const {
    if (readerSource())
        return readerSource()();
    return theApplication ? theApplication->openDatabaseReader() : nullptr;
}

void LookupView::setupForm(WTicketT* ticket) {
    mTicket = ticket;
    mModel->setTicket(ticket);
    setAcceptDrops(true);
    connect(this, &LookupView::dropUrlsSignal, this, &LookupView::deferredUrlsDrop,
            Qt::QueuedConnection);
    connect(this, &LookupView::dropTSTicketsSignal, this, &LookupView::deferredTSTicketsDrop,
            Qt::QueuedConnection);

    webView = findChild<QWidget*>("webView");
    if (webView) {
        scaleWebView(webView, this);
        webView->setFocusPolicy(Qt::NoFocus);
        webView->setContextMenuPolicy(Qt::NoContextMenu);
        webView->setAcceptDrops(false);
    }
    scrollArea = findChild<QScrollArea*>("scrollArea");
    destinationListStatus = findChild<QLabel*>("destinationListStatus");
    destinationList = findChild<QTableView*>("destinationList");
    lookupTable = findChild<QTableView*>("lookupTable");
    form = findChild<QWidget*>("form");
    // Proportions until a saved state is loaded: the list over a third of
    // the height; below it the form beside the lookup table, the page under
    // the table (the splitters' own start would leave the form a sliver and
    // the page none).
    const std::pair<const char*, QList<int>> proportions[] = {{"mainSplitter", {300, 600}},
                                                              {"fieldSplitter", {400, 600}},
                                                              {"lookupSplitter", {200, 400}}};
    for (const auto& [name, sizes] : proportions)
        if (auto* splitter = findChild<QSplitter*>(name))
            splitter->setSizes(sizes);
    revealSecondPane();

    if (destinationList) {
        scaleTableRows(destinationList, this);
        mListModel = new DestinationModelQt(this, mModel.get(), destinationList->font());
        destinationList->setModel(mListModel);
        destinationList->setAlternatingRowColors(true);
        connect(destinationList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &LookupView::on_destinationList_selectionChanged);
        connect(mListModel, &DestinationModelQt::exportedFlagToggled, this,
                &LookupView::on_exportedFlag_toggled);
        QHeaderView* header = destinationList->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setSectionResizeMode(1, QHeaderView::Stretch);
        destinationList->setColumnWidth(0, 60);
        destinationList->setColumnWidth(2, 190);
        destinationList->setColumnWidth(3, 190);
        destinationList->setColumnWidth(4, 80);
        destinationList->setColumnWidth(5, 80);
        destinationList->setColumnHidden(4, true);
        destinationList->setColumnHidden(0, true);
        destinationList->setSelectionMode(QAbstractItemView::SingleSelection);
        destinationList->installEventFilter(this);
        destinationList->setColumnHidden(5, true);
    }
    if (lookupTable) {
        scaleTableRows(lookupTable, this);
        lookupTable->setFocusPolicy(Qt::NoFocus);
        lookupTable->setSelectionMode(QAbstractItemView::SingleSelection);
        lookupTable->setAlternatingRowColors(true);
        lookupTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        lookupTable->setSortingEnabled(true);
    }
    if (form && !form->layout()) {
        auto* grid = new QGridLayout(form);
        grid->setSpacing(4);
    }

    auto button = [this](const char* name) { return findChild<QAbstractButton*>(name); };
    if (auto* b = button("addDestinationBtn"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::on_addDestinationButton_clicked);
    if (auto* b = button("removeDestinationBtn"))
        connect(b, &QAbstractButton::clicked, this,
                &LookupView::on_removeDestinationButton_clicked);
    if (auto* b = button("loadTicket"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::on_loadTicket_clicked);
    if (auto* b = button("saveTicket"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::on_saveTicket_clicked);
    // The application object of the desktop program shows the job list.
    if (auto* b = button("showJobList");
        b && qApp->metaObject()->indexOfSlot("showJobListWindow()") >= 0)
        connect(b, SIGNAL(clicked()), qApp, SLOT(showJobListWindow()));
    if (auto* b = button("groupCheckBox"))
        connect(b, &QAbstractButton::clicked, this, &LookupView::toggleEnableGroup);

    connect(qApp, &QApplication::focusChanged, this, &LookupView::trackEditFormFocusChanged,
            Qt::UniqueConnection);
    auto* exported = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_E), this);
    exported->setContext(Qt::WindowShortcut);
    connect(exported, &QShortcut::activated, this, &LookupView::toggleExportedFlag);
    auto* exportedAll = new QShortcut(QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_E), this);
    exportedAll->setContext(Qt::WindowShortcut);
    connect(exportedAll, &QShortcut::activated, this, &LookupView::toggleExportedFlagAlt);
}

int LookupView::currentGroup() const {
    return mModel->currentGroup();
}

// ---- splitters

namespace {
const char* const kSplitterKeys[] = {"splitter1", "splitter2", "splitter3"};
const char* const kSplitterNames[] = {"mainSplitter", "fieldSplitter", "lookupSplitter"};
} // namespace

void LookupView::saveExtraState(umessage& state) const {
    state.clear();
    for (int i = 0; i < 3; ++i) {
        const auto* splitter = findChild<QSplitter*>(kSplitterNames[i]);
        const QByteArray hex = splitter ? splitter->saveState().toHex() : QByteArray();
        state.append<ustring>(
            kSplitterKeys[i], type_string,
            ustring(hex.constData(), static_cast<ustring::size_type>(hex.size())));
    }
}

void LookupView::loadExtraState(const umessage& state) {
    for (int i = 2; i >= 0; --i) {
        ustring text;
        if (!state.get_string(kSplitterKeys[i], 0, text) || text.empty())
            continue;
        if (auto* splitter = findChild<QSplitter*>(kSplitterNames[i]))
            splitter->restoreState(
                QByteArray::fromHex(QByteArray(text.c_str(), static_cast<int>(text.size()))));
    }
}

void LookupView::revealSecondPane() {
    auto* splitter = findChild<QSplitter*>("mainSplitter");
    if (!splitter)
        return;
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || sizes[1] != 0)
        return;
    if (sizes[0] == 0)
        sizes[0] = 15;
    sizes[1] = 1;
    splitter->setSizes(sizes);
}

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
        FormField* made = nullptr;
        if (isBuiltInCode(code)) {
            made = createBuiltInField(code, model, table);
        } else {
            made = createUserField(model, table, userFieldDefinitionFrom(*definition));
        }
        if (!made)
            continue;
        addFieldRow(row++, std::shared_ptr<FormField>(made), nullptr, enabled, list);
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

// ---- selection, focus, Tab

bool LookupView::acceptActiveField() {
    return mNavigator.acceptActiveField();
}

int LookupView::selectedRow() const {
    if (!destinationList || !destinationList->selectionModel())
        return -1;
    const QModelIndexList rows = destinationList->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        const QModelIndexList indexes = destinationList->selectionModel()->selectedIndexes();
        return indexes.isEmpty() ? -1 : indexes.first().row();
    }
    return rows.first().row();
}

void LookupView::selectRowQuietly(int row) {
    if (!destinationList || !destinationList->selectionModel())
        return;
    QItemSelectionModel* selection = destinationList->selectionModel();
    const bool blocked = selection->blockSignals(true);
    selection->select(mListModel->index(row, 1),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(mListModel->index(row, 1), QItemSelectionModel::NoUpdate);
    selection->blockSignals(blocked);
    destinationList->viewport()->update();
}

void LookupView::on_destinationList_selectionChanged(QItemSelection, QItemSelection) {
    ViewCall call(*this);
    acceptActiveField();
    const FormNavigator::FieldList fields = mNavigator.fields();
    for (const auto& field : fields)
        field->leave();
    mModel->setCurrentRow(selectedRow());
    scheduleFormReload(ustring());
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

bool LookupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == destinationList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Plus) {
            on_addDestinationButton_clicked();
            return true;
        }
        if (key == Qt::Key_Minus || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            mPendingFocusCode.clear();
            on_removeDestinationButton_clicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- status, groups, list

void LookupView::updateDestinationStatus() {
    if (!destinationListStatus)
        return;
    const std::size_t n = mModel->destinationIdentifiers().size();
    QString text;
    if (n == 1) {
        text = lookupQ("1 destination");
    } else if (n > 1) {
        text = lookupQ("%0 destinations").replace(QLatin1String("%0"), QString::number(n));
        if (mModel->hasDuplicateDestinations())
            text += QStringLiteral(", <font color=\"red\">") + lookupQ("duplicates exist") +
                    QStringLiteral("</font>");
    }
    destinationListStatus->setTextFormat(Qt::RichText);
    destinationListStatus->setText(text);
}

void LookupView::validateCurrentGroup() {
    const int groups = static_cast<int>(mModel->groups().size());
    if (mModel->currentGroup() < 0 || mModel->currentGroup() >= groups)
        mModel->setCurrentGroup(0);
    if (mExportMode && destinationList)
        destinationList->setColumnHidden(0, groups < 1);
}

void LookupView::resetListModel() {
    if (!mListModel)
        return;
    mListModel->resetRows();
}

// ---- destinations

void LookupView::on_addDestinationButton_clicked() {
    ViewCall call(*this);
    if (!acceptActiveField())
        return;
    revealSecondPane();
    std::shared_ptr<BDestination> templ;
    const int row = selectedRow();
    if (row >= 0) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        if (!header && record && !record->empty())
            templ = mModel->findDestination(stringAt(*record, "identifier"));
    }
    const auto db = reader();
    std::shared_ptr<BDestination> added;
    try {
        added = mModel->addDestinationLike(db, templ ? templ->message().get() : nullptr);
    } catch (const std::exception& error) {
        showProblems({QString::fromUtf8(error.what())});
        return;
    }
    if (!added)
        return;
    if (templ && templ->message() && added->message()) {
        const umessage& from = *templ->message();
        umessage& to = *added->message();
        for (const char* key : {"depth", "width"}) {
            double value = 0;
            from.get_double(key, 0, value);
            to.erase(key);
            to.append<double>(key, type_double, value);
        }
        const bool variable = !templ->mechSpec() || templ->mechSpec()->allowVariableJobSizes;
        if (!templ->size() && variable) {
            to.erase("bleed");
            double b[4] = {0, 0, 0, 0};
            bool all = true;
            for (int i = 0; i < 4; ++i)
                all = from.get_double("bleed", static_cast<uint64_t>(i), b[i]) && all;
            if (all && b[0] == b[2] && b[1] == b[3])
                for (double value : b)
                    to.append<double>("bleed", type_double, value, true);
        }
    }
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    const int newRow = mModel->rowOfDestination(added->firstString("identifier"));
    selectRowQuietly(newRow);
    mModel->setCurrentRow(newRow);
    mClearText = true;
    scheduleFormReload();
}

void LookupView::on_removeDestinationButton_clicked() {
    ViewCall call(*this);
    const int row = selectedRow();
    if (row < 0)
        return;
    setFocus(Qt::TabFocusReason);
    bool header = false;
    int group = -1;
    auto record = mModel->destinationAtRow(row, header, group);
    if (header)
        mModel->removeGroup(group);
    else if (record)
        mModel->removeDestination(stringAt(*record, "identifier"));
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    const int newRow = std::min(row, mModel->rowCount() - 1);
    if (newRow < 0) {
        if (destinationList && destinationList->selectionModel()) {
            QItemSelectionModel* selection = destinationList->selectionModel();
            const bool blocked = selection->blockSignals(true);
            selection->clearSelection();
            selection->blockSignals(blocked);
        }
        on_destinationList_selectionChanged(QItemSelection(), QItemSelection());
        return;
    }
    selectRowQuietly(newRow);
    mModel->setCurrentRow(newRow);
    scheduleFormReload();
}

// ---- exported flag

void LookupView::showExportedColumn() {
    if (destinationList)
        destinationList->setColumnHidden(5, false);
    mExportMode = true;
    validateCurrentGroup();
}

void LookupView::toggleExportedFlag() {
    ViewCall call(*this);
    const auto destination = mModel->currentDestination();
    if (!mExportMode || !destination || !destination->message())
        return;
    umessage& message = *destination->message();
    const bool exported = isTrue(message, "exported");
    message.erase("exported");
    message.append<bool>("exported", type_bool, !exported);
    const int row = selectedRow();
    if (row >= 0 && mListModel)
        mListModel->notifyRowChanged(row);
    on_exportedFlag_toggled(destination);
}

void LookupView::toggleExportedFlagAlt() {
    ViewCall call(*this);
    const auto current = mModel->currentDestination();
    if (!mExportMode || !current || !current->message())
        return;
    const bool state = !isTrue(*current->message(), "exported");
    std::vector<std::shared_ptr<BDestination>> touched;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        if (header || !record)
            continue;
        record->erase("exported");
        record->append<bool>("exported", type_bool, state);
        if (auto destination = mModel->findDestination(stringAt(*record, "identifier")))
            touched.push_back(destination);
    }
    resetListModel();
    for (const auto& destination : touched)
        on_exportedFlag_toggled(destination);
}

void LookupView::on_exportedFlag_toggled(std::shared_ptr<BDestination> i_dest) {
    ViewCall call(*this);
    if (!i_dest || !i_dest->message() || isTrue(*i_dest->message(), "exported"))
        return;
    mModel->forgetBookingMatch(i_dest.get());
    checkBooking(i_dest, 0);
}

// ---- booking

void LookupView::onUserFieldChanged(const ustring& code, bool* answer) {
    if (code != "BkNo" || !answer)
        return;
    ViewCall call(*this);
    *answer = checkBooking(mModel->currentDestination(), 1);
}

bool LookupView::checkBooking(const std::shared_ptr<BDestination>& destination, int mode) {
    ViewCall call(*this);
    if (!destination || !mModel->supportsBookingLookup(destination.get()) ||
        mModel->isBookingMatched(destination.get()))
        return true;
    int result = kLookupNothingDone;
    try {
        result = mModel->lookupBooking(reader(), destination, mode == 1);
    } catch (const std::exception& error) {
        TS_LOG_ERROR("LookupView::checkBooking") << error.what();
        result = kLookupCancelled;
    }
    if (result == kLookupMatched) {
        refreshDestinations(destination->firstString("identifier"));
        scheduleFormReload();
        return true;
    }
    if (result == kLookupNotMatched) {
        scheduleFormReload("BkNo");
        return false;
    }
    return true;
}

// ---- field changes and grouping

void LookupView::on_field_changeAffectingAllFields() {
    ViewCall call(*this);
    const int row = selectedRow();
    if (row >= 0) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        const ustring identifier = record ? stringAt(*record, "identifier") : ustring();
        bool changed = false;
        {
            TSPreferences::ReadLock preferences;
            changed = mModel->buildGroups(UFileSpecCore(preferences->dataFolder()),
                                          preferences->value("UserUnits"), reader());
        }
        if (changed) {
            validateCurrentGroup();
            resetListModel();
            updateDestinationStatus();
            const int newRow = mModel->rowOfDestination(identifier);
            selectRowQuietly(newRow);
            mModel->setCurrentRow(newRow);
            scheduleFormReload(ustring());
            return;
        }
        if (mListModel)
            mListModel->notifyRowChanged(row);
    }
    mModel->setCurrentRow(row);
    scheduleFormReload(ustring());
}

void LookupView::on_field_forceRegrouping() {
    ViewCall call(*this);
    const int row = selectedRow();
    ustring identifier;
    if (row >= 0) {
        bool header = false;
        int group = -1;
        auto record = mModel->destinationAtRow(row, header, group);
        if (!header && record && !record->empty())
            identifier = stringAt(*record, "identifier");
    }
    {
        TSPreferences::ReadLock preferences;
        mModel->buildGroups(UFileSpecCore(preferences->dataFolder()),
                            preferences->value("UserUnits"), reader());
    }
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    if (!identifier.empty() && destinationList && destinationList->selectionModel()) {
        const int newRow = mModel->rowOfDestination(identifier);
        destinationList->selectionModel()->select(mListModel->index(newRow, 1),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    } else if (destinationList && destinationList->selectionModel()) {
        destinationList->selectionModel()->clearSelection();
    }
}

void LookupView::toggleEnableGroup(bool checked) {
    ViewCall call(*this);
    mModel->setGroupingEnabled(checked);
    on_field_changeAffectingAllFields();
}

void LookupView::refreshDestinations(const ustring& identifier) {
    ViewCall call(*this);
    validateCurrentGroup();
    resetListModel();
    updateDestinationStatus();
    if (selectedRow() >= 0 || mModel->rowCount() == 0) {
        scheduleFormReload();
    } else {
        int row = identifier.empty() ? -1 : mModel->rowOfDestination(identifier);
        if (row < 0)
            row = mModel->groups().size() > 1 ? 1 : 0;
        selectRowQuietly(row);
        mModel->setCurrentRow(row);
        scheduleFormReload();
    }
    if (auto* box = findChild<QCheckBox*>("groupCheckBox")) {
        const bool blocked = box->blockSignals(true);
        box->setChecked(
            !(mTicket && mTicket->message() && isTrue(*mTicket->message(), "groupingDisabled")));
        box->blockSignals(blocked);
    }
    warnMissingPublications();
}

void LookupView::reloadTicket() {
    ViewCall call(*this);
    reloadDestinationsFromDatabase();
    refreshDestinations(ustring());
}

void LookupView::reloadDestinationsFromDatabase() {
    const auto db = reader();
    TSPreferences::ReadLock preferences;
    mModel->loadDestinations(UFileSpecCore(preferences->dataFolder()),
                             preferences->value("UserUnits"), db, true);
}

void LookupView::warnMissingPublications() {
    ViewCall call(*this);
    if (!mTicket || !mTicket->message())
        return;
    std::vector<ustring> names = missingPublicationNames(*mModel);
    if (names.empty())
        return;
    std::vector<ustring> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    if (mWarnedTicket == mTicket->message().get() && mWarnedNames == sorted)
        return;
    mWarnedTicket = mTicket->message().get();
    mWarnedNames = sorted;
    ustring text = lookupU("The ticket you are trying to load refers to one or more publications "
                           "that have not been found in your local database.\n\nPlease add the "
                           "publishers and/or publications via \"File\" menu, \"Change Database "
                           "Content\" and try again.");
    text += "\n";
    for (const ustring& name : names)
        text += "\n" + name;
    showInformationMessage(this, ustring(), text, QMessageBox::Ok);
}

// ---- database and preferences

void LookupView::db_is_changed() {
    if (mCallDepth > 0) {
        mDatabaseChangeAfterCall = true;
        return;
    }
    ViewCall call(*this);
    mPendingFocusCode.clear();
    reloadDestinationsFromDatabase();
    refreshDestinations(ustring());
}

void LookupView::onPreferenceChanged(const ustring& key) {
    if (key == "UserUnits")
        scheduleFormReload(ustring());
}

// ---- tickets

void LookupView::showProblems(const QStringList& problems) {
    if (problems.isEmpty())
        return;
    showCriticalMessage(this, ustring(), utext(problems.join(QLatin1Char('\n'))), QMessageBox::Ok);
}

void LookupView::on_loadTicket_clicked() {
    ViewCall call(*this);
    std::vector<UFileSpecCore> files;
    try {
        files =
            TSFileDialog::getOpenFileNames("ticket_folder", UFileSpecCore::kDocumentsFolder, this,
                                           ustring(), "Ticket Files (*.tsticket *.xml *.tic)");
    } catch (const std::exception& error) {
        showProblems({QString::fromUtf8(error.what())});
        return;
    }
    if (files.empty())
        return;
    QStringList paths;
    for (const auto& file : files)
        paths << qtext(file.path());
    loadTicketFiles(paths);
}

bool LookupView::loadTicketFiles(const QStringList& paths) {
    ViewCall call(*this);
    std::vector<WTicketT> tickets;
    QStringList problems;
    for (const QString& path : paths) {
        const std::string native = path.toStdString();
        const auto size = regularFileSize(native);
        if (!size) {
            problems << lookupQ("%1: the file cannot be opened.").replace("%1", path);
            continue;
        }
        if (*size > kMaxTicketBytes) {
            problems << lookupQ("%1: the file is larger than %2.")
                            .replace("%1", path)
                            .replace("%2", bytesLimitText());
            continue;
        }
        std::ifstream input(native, std::ios::binary);
        if (!input) {
            problems << lookupQ("%1: the file cannot be opened.").replace("%1", path);
            continue;
        }
        try {
            // Only a ticket the reader accepts as well formed is merged: a
            // record of any other shape would change the ticket's keys or
            // lose its destinations.
            WTicketT ticket;
            if (readTicketFile(input, ticket, false))
                tickets.push_back(ticket);
            else
                problems << lookupQ("%1: the file is not a ticket.").replace("%1", path);
        } catch (const std::exception& error) {
            problems << path + QStringLiteral(": ") + QString::fromUtf8(error.what());
        }
    }
    return askReplaceOrAppend(tickets, problems);
}

bool LookupView::askReplaceOrAppend(const std::vector<WTicketT>& tickets,
                                    const QStringList& problems) {
    ViewCall call(*this);
    setFocus(Qt::TabFocusReason);
    if (destinationList && destinationList->selectionModel())
        destinationList->selectionModel()->clearSelection();
    const QString failure = lookupQ("This file does not contain any Tessarin Data.\nPlease "
                                    "select a valid Tessarin ticket file.");
    if (tickets.empty()) {
        QStringList lines{failure};
        if (!problems.isEmpty())
            lines << QString() << problems;
        showProblems(lines);
        return false;
    }
    bool replace = false;
    if (mModel->countDestinationsWithPublisher() >= 1) {
        QMessageBox box(QMessageBox::Warning, QString(),
                        lookupQ("There are existing details. Do you want to replace these or "
                                "append the new details?"),
                        QMessageBox::NoButton, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        QPushButton* append = box.addButton(lookupQ("Append"), QMessageBox::AcceptRole);
        append->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
        QPushButton* replaceButton =
            box.addButton(lookupQ("Replace"), QMessageBox::DestructiveRole);
        replaceButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
        QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
        cancel->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
        box.setEscapeButton(cancel);
        messagebox::run(box);
        QAbstractButton* clicked = box.clickedButton();
        if (clicked == replaceButton)
            replace = true;
        else if (clicked != append)
            return false;
    }
    try {
        if (TSPreferences::isSet("LiveSync"))
            syncMissingPublicationsForTickets(tickets);
        ustring identifier;
        mModel->mergeTickets(reader(), tickets, replace, identifier);
        refreshDestinations(identifier);
    } catch (const std::exception& error) {
        if (ustring(error.what()) == "user cancel")
            return false;
        showProblems({failure, QString(), QString::fromUtf8(error.what())});
        return false;
    }
    showProblems(problems);
    return true;
}

void LookupView::on_saveTicket_clicked() {
    ViewCall call(*this);
    acceptActiveField();
    UFileSpecCore file;
    try {
        file = TSFileDialog::getSaveFileName("ticket_folder", UFileSpecCore::kDocumentsFolder, this,
                                             ustring(), "Ticket Files (*.tsticket)");
    } catch (const std::exception& error) {
        showProblems({QString::fromUtf8(error.what())});
        return;
    }
    if (file.path().empty())
        return;
    // The file written always ends in ".tsticket": a name without it gets
    // it, and a file of that name the dialog never asked about is only
    // replaced when the user agrees.
    const QString chosen = qtext(file.path());
    UFileSpecCore target = file;
    target.set_extension("tsticket");
    const QString written = qtext(target.path());
    if (written != chosen && target.exists()) {
        const int answer = showInformationMessage(
            this, ustring(),
            utext(lookupQ("%1 already exists.\nDo you want to replace it?").replace("%1", written)),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return;
    }
    saveTicketTo(written);
}

bool LookupView::saveTicketTo(const QString& path) {
    ViewCall call(*this);
    if (mModel->saveTicketFile(utext(path)))
        return true;
    UFileSpecCore target(utext(path));
    target.set_extension("tsticket");
    showProblems(
        {lookupQ("The ticket could not be saved to %1.").replace("%1", qtext(target.path()))});
    return false;
}

bool LookupView::confirmTicketUse() {
    ViewCall call(*this);
    acceptActiveField();
    std::vector<ustring> messages;
    ustring alertKey;
    ValidationFocus focus;
    const bool usable = mModel->validateDestinations(mExportMode, messages, alertKey, focus);
    ustring text;
    for (const ustring& message : messages)
        text += message + "\n";
    if (messages.empty())
        return usable;
    bool answer = false;
    if (usable) {
        text += "\n" + lookupU("Do you really wish to continue?");
        const int pressed =
            alertKey.empty()
                ? showInformationMessage(this, ustring(), text,
                                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
                : showInformationAlertOnce(alertKey, this, QString(), qtext(text),
                                           QMessageBox::Ok | QMessageBox::Cancel,
                                           QMessageBox::Cancel);
        answer = pressed != QMessageBox::Cancel;
    } else {
        showCriticalMessage(this, ustring(), text, QMessageBox::Ok);
    }
    if (!focus.destinationIdentifier.empty()) {
        const int row = mModel->rowOfDestination(focus.destinationIdentifier);
        if (row >= 0 && destinationList && destinationList->selectionModel()) {
            mPendingFocusCode.clear();
            destinationList->selectionModel()->select(mListModel->index(row, 1),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        }
    }
    if (!focus.fieldCode.empty()) {
        mReloadPending = false; // the field's code wins over a pending reload
        scheduleFormReload(focus.fieldCode);
    }
    return answer;
}

// ---- drag and drop

void LookupView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && (data->hasUrls() || data->hasFormat(kTicketMime))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void LookupView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data && data->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : data->urls())
            paths << url.toLocalFile();
        emit dropUrlsSignal(paths);
        event->acceptProposedAction();
    } else if (data && data->hasFormat(kTicketMime)) {
        emit dropTSTicketsSignal(data->data(kTicketMime));
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void LookupView::deferredUrlsDrop(QStringList paths) {
    ViewCall call(*this);
    QStringList tickets;
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("xml") || suffix == QLatin1String("tsticket") ||
            suffix == QLatin1String("tic"))
            tickets << path;
    }
    loadTicketFiles(tickets);
}

void LookupView::deferredTSTicketsDrop(QByteArray data) {
    ViewCall call(*this);
    if (static_cast<uint64_t>(data.size()) > kMaxTicketBytes) {
        showProblems({lookupQ("The dropped ticket data is larger than %2.")
                          .replace("%2", bytesLimitText())});
        return;
    }
    umessage record;
    try {
        std::istringstream input(
            std::string(data.constData(), static_cast<std::size_t>(data.size())), std::ios::binary);
        if (!record.read_binary(input))
            return;
        std::vector<std::shared_ptr<umessage>> records;
        uint64_t count = 0;
        if (record.contains("list", umessage_details::type_message, 0) &&
            record.value_count("list", count)) {
            for (uint64_t i = 0; i < count; ++i) {
                auto ticket = std::make_shared<umessage>();
                if (record.get_message_at("list", i, *ticket))
                    records.push_back(ticket);
            }
        } else {
            records.push_back(std::make_shared<umessage>(std::move(record)));
        }
        // As with files: only well-formed tickets are merged, the others
        // are named by their place in the dropped data.
        std::vector<WTicketT> tickets;
        QStringList problems;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (MakeTicketWellFormed(records[i].get()))
                tickets.emplace_back(records[i]);
            else
                problems << lookupQ("Ticket %1 of the dropped data is not a ticket.")
                                .replace("%1", QString::number(i + 1));
        }
        askReplaceOrAppend(tickets, problems);
    } catch (const std::exception& error) {
        showProblems({lookupQ("This file does not contain any Tessarin Data.\nPlease select a "
                              "valid Tessarin ticket file."),
                      QString(), QString::fromUtf8(error.what())});
    }
}
