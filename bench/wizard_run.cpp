// wizard-run: the setup wizard offscreen against an in-process HG test peer
// (tests/peers/HGPeer over make_hg_sample.py's sample), driven by scripted
// answers as a person would go through it, then one line saying what
// happened:
//
//   pages=Region,Database,... outcome=finished|cancelled|error-shown|stuck
//   messages=TEXT|TEXT spec=PATH rows=publisher:N,publication:N,...
//   partial=0|1 earlier=same|changed|- expected=equal|differ|-
//
//   wizard-run [--sample FOLDER] [--scenario all|selected|none]
//              [--entry first|database|content|plugins] [--cancel-at PAGE]
//              [--damage ORDINAL:KIND[:TEXT]] [--reply FILE:ORDINAL]
//              [--folder FOLDER]
//
// PAGE is a page's kind: region, database, publishers, sync, plugins. KIND
// names a peer hook (error, cut, terminator, tilde, extra, missing, http500,
// stall, early, oversize, repeated). --reply serves the file as the body of
// every reply of that ordinal. The entries "database" and "content" start
// over an earlier database of the sample user (the "selected" choices);
// "first" starts without one. A new database goes to a new path.
//
// Exit status 0 when the run kept its promises: no partial database at the
// chosen path unless the run finished, the earlier database byte-equal
// unless the run finished, and a finished run's tables equal the
// scenario's expected rows. 1 when one was broken, 2 for a usage error.
#include "app/ServerSettings.h"
#include "peers/HGPeer.h"
#include "setupWizard/SetupWizard.h"
#include "setupWizard/TSDatabaseContentWindow.h"
#include "setupWizard/TSPublicationsTableModel.h"
#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardPages.h"
#include "setupWizard/WizardSyncPages.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/ResourceFolders.h"
#include "utils/file/UserSettings.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef TS_HG_SAMPLE_DIR
// With this empty fallback and no --sample, main looks for scenarios.json in the file system root
// and normally ends with status 2.
#define TS_HG_SAMPLE_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

// The create dialog's script in main types this same login, name and country together in one
// field, so a change here has to be made there too.
const ServiceCredentials kSampleUser{"sample", "GB", "s3cret pass"};

// An ordinal of -1 means the option was not given; readNumber refuses signs, so the command line
// cannot produce it. An empty cancelAt equals no page kind, so such a run is not cancelled on
// purpose.
struct Options {
    std::string sample = TS_HG_SAMPLE_DIR;
    std::string scenario = "selected";
    std::string entry = "first";
    std::string cancelAt;
    std::string folder;
    int damageOrdinal = -1;
    peers::HGHook damage = peers::HGHook::None;
    std::string damageText;
    int replyOrdinal = -1;
    std::string replyFile;
};

// An unknown name answers false and leaves hook as it was; main then ends with the usage status.
bool hookNamed(const std::string& name, peers::HGHook& hook) {
    static const std::map<std::string, peers::HGHook> hooks = {
        {"error", peers::HGHook::ErrorReply},
        {"cut", peers::HGHook::CutBody},
        {"terminator", peers::HGHook::MissingTerminator},
        {"tilde", peers::HGHook::TildeInValue},
        {"extra", peers::HGHook::ExtraColumns},
        {"missing", peers::HGHook::MissingColumns},
        {"http500", peers::HGHook::Http500},
        {"stall", peers::HGHook::Stall},
        {"early", peers::HGHook::EarlyClose},
        {"oversize", peers::HGHook::Oversize},
        {"repeated", peers::HGHook::RepeatedRows}};
    const auto found = hooks.find(name);
    if (found == hooks.end())
        return false;
    hook = found->second;
    return true;
}

// Accepts one to six decimal digits and nothing else. The length limit keeps std::stoi from
// overflowing or throwing: "12" gives 12, while "", "-1" and "1000000" are refused with number
// unchanged.
bool readNumber(const std::string& text, int& number) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stoi(text);
    return true;
}

// A file that cannot be opened gives an empty string, so an earlier database that has vanished
// compares as changed if it had any bytes before.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Lets events run until done answers true or the time is up.
template <class Done> bool runUntil(Done done, int milliseconds) {
    // The condition is tested before any event runs, and once more at the end so that one that
    // came true at the deadline still counts. The 20 ms bound on a pass lets the clock be looked
    // at again when events keep coming. With a condition that is never true this is a plain pause
    // that keeps the event loop going.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The program's resources with the sample's shipped profiles in place of
// its own (the updater installs them).
void useSampleResources(const std::string& sample, const std::string& folder) {
    // Builds a second program folder out of symbolic links. Required and Required/Profiles are
    // made as real folders, because their contents come from two places: the profiles from the
    // sample, the rest from the program.
    const fs::path resources = fs::path(folder) / "program/Resources";
    fs::create_directories(resources / "Required/Profiles");
    for (const char* kind : {"CMYK", "Gray"})
        fs::create_directory_symlink(fs::path(sample) / "shipped" / kind,
                                     resources / "Required/Profiles" / kind);
    // Asked for before TS_PROGRAM_FILE changes below, so that the links lead to the program's own
    // resources and not back into the new folder.
    const fs::path own(resources_folder().path().str());
    // Entries beside Required are linked whole; Required itself is linked entry by entry, leaving
    // out the program's Profiles.
    for (const fs::directory_entry& entry : fs::directory_iterator(own))
        if (entry.path().filename() != "Required")
            fs::create_symlink(entry.path(), resources / entry.path().filename());
    if (fs::is_directory(own / "Required"))
        for (const fs::directory_entry& entry : fs::directory_iterator(own / "Required"))
            if (entry.path().filename() != "Profiles")
                fs::create_symlink(entry.path(), resources / "Required" / entry.path().filename());
    ::setenv("TS_PROGRAM_FILE", (fs::path(folder) / "program/tessarin").c_str(), 1);
    // Folders looked up under the old program path must not be answered from the cache after the
    // switch.
    clear_localised_folder_cache();
}

// The installer double: one plug-in whose host was found, one not.
class RunInstaller : public WizardPluginInstaller {
  public:
    // The folder becomes the host location of "Layout A"; "Layout B" gets an empty file spec,
    // which stands for the host that was not found.
    explicit RunInstaller(std::string folder) : mFolder(std::move(folder)) {}
    std::vector<PluginHostRecord> listPlugins() const override {
        return {{"Layout A", UFileSpecCore(ustring(mFolder)), "TessarinA", false},
                {"Layout B", UFileSpecCore(), "TessarinB", false}};
    }
    // Touches no file, so the plug-in page can be passed without changing anything on the machine.
    std::vector<std::string> install(const std::vector<PluginHostRecord>&) override { return {}; }

  private:
    std::string mFolder;
};

// Texts of the boxes met during the run, in order. They arrive by two ways: the answerer set in
// main, and takeShownBoxes for boxes that are visible as windows. drive compares the length before
// and after a page to notice a failure, so nothing but box texts may be added.
QStringList gMessages;

// Records and closes the visible message boxes. They are gathered first and closed afterwards,
// because closing a box can change the list of top-level widgets or delete another box; a QPointer
// to a deleted one turns null and is passed over.
void takeShownBoxes() {
    std::vector<QPointer<QMessageBox>> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.emplace_back(box);
    for (const QPointer<QMessageBox>& box : boxes) {
        if (!box)
            continue;
        // The text is read before close(), since a box may be set to delete itself when closed. A
        // box with both parts gives "text / informative text".
        gMessages << box->text() + (box->informativeText().isEmpty()
                                        ? QString()
                                        : QStringLiteral(" / ") + box->informativeText());
        box->close();
    }
}

// Looks without closing anything. The waits use it as a second way out, so that an error box ends
// them at once instead of after the full time limit.
bool boxShown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible())
            return true;
    return false;
}

// Compares the title with the translated form of each English title, so the script does not depend
// on the interface language. The comparison is for equality, so "Database" does not match the
// synchronisation page. For an "unknown" page drive has no answer and waits for the title to
// change by itself.
const char* kindName(const QString& title) {
    static const std::vector<std::pair<const char*, const char*>> names = {
        {"Region", "region"},
        {"Database", "database"},
        {"Publishers", "publishers"},
        {"Database Synchronisation", "sync"},
        {"Tessarin Plugins", "plugins"}};
    for (const auto& [english, kind] : names)
        if (title == QString::fromStdString(ustring_load(english, "Wizard").str()))
            return kind;
    return "unknown";
}

// The pages list stays empty when the wizard was never run, and main then takes the outcome from
// the entry function's result instead.
struct Drive {
    std::vector<std::string> pages;
    std::string outcome = "stuck";
};

// The scenario's choices in the content window (all choices through its
// controls, a selection through the selection window).
bool makeChoices(TSDatabaseContentWindow* window, const std::string& scenario) {
    // Finds the row by the country's name in column 0, so the table's order need not be that of
    // countries().
    const auto select = [window](const DBCountry& country) {
        QAbstractItemModel* model = window->tableView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 0)).toString() == toQString(country.name))
                window->tableView()->selectRow(row);
    };
    // A copy of the list, so the loop is not disturbed if the window alters its own while choices
    // are made.
    const std::vector<DBCountry> countries = window->countries();
    for (const DBCountry& country : countries) {
        select(country);
        // Under "selected", DE gets a selection, GB everything and other countries nothing. Under
        // "all" and "none" no country takes the selection path, and every one gets the same radio
        // button.
        const bool selection = scenario == "selected" && country.code == ustring("DE");
        const bool all =
            scenario == "all" || (scenario == "selected" && country.code == ustring("GB"));
        if (!selection) {
            window->findChild<QRadioButton*>(all ? "allRadioButton" : "noneRadioButton")->click();
            continue;
        }
        // The click leads to the selection window, which may appear later, so the dialog is looked
        // for again on each turn of the wait.
        window->findChild<QRadioButton*>("selectedRadioButton")->click();
        TSSelectedPublicationsWindow* dialog = nullptr;
        // False when a message box came instead of the dialog or neither came in 30 seconds. drive
        // then does not press Next, and the box is recorded by its check after the page.
        if (!runUntil(
                [&] {
                    dialog = window->window()->findChild<TSSelectedPublicationsWindow*>();
                    return (dialog != nullptr && dialog->isVisible()) || boxShown();
                },
                30000) ||
            dialog == nullptr || !dialog->isVisible())
            return false;
        TSPublicationsTableModel* model = dialog->model();
        // Every row is set, the unwanted ones to unchecked, so a selection left from the earlier
        // database cannot add to the result. 1002 and 1006 are also the publications main includes
        // in the earlier database.
        for (int row = 0; row < model->rowCount(); ++row) {
            const DBID id = model->recordAt(row)->publicationID;
            model->setData(model->index(row, 2),
                           id == 1002 || id == 1006 ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole);
        }
        QCoreApplication::processEvents();
        dialog->accept();
        // A short pause lets the work that follows the dialog's closing run before the next
        // country is selected.
        runUntil([] { return false; }, 50);
    }
    return true;
}

// Takes one page per turn: note its kind, cancel there if asked, answer it, then wait for a new
// title or a message box. A changed title leads to the next turn, an accepted wizard ends the run
// as finished, and an unchanged title ends it as error-shown or stuck. The limit of 12 turns stops
// a wizard that keeps going round its pages.
Drive drive(SetupWizard& wizard, const Options& options) {
    Drive result;
    bool errorShown = false;
    for (int step = 0; step < 12; ++step) {
        const std::string kind = kindName(wizard.titleText());
        // A page that comes up twice in a row is listed once; one that is returned to later is
        // listed again.
        if (result.pages.empty() || result.pages.back() != kind)
            result.pages.push_back(kind);
        // Checked before the page is answered, so the cancel meets the page as the person first
        // sees it, apart from the waits below.
        if (kind == options.cancelAt) {
            // Cancelling waits until the list has arrived or failed.
            if (kind == "publishers")
                runUntil([&] { return wizard.nextButton()->isEnabled() || boxShown(); }, 30000);
            // A tenth of a second lets the synchronisation get under way, so the cancel can fall
            // in the middle of it.
            if (kind == "sync")
                runUntil([] { return false; }, 100);
            takeShownBoxes();
            wizard.cancelButton()->click();
            result.outcome = "cancelled";
            return result;
        }
        // Both are noted before the page is answered, because a click can run dialogs and add
        // messages before it returns.
        const QString before = wizard.titleText();
        const std::size_t messagesBefore = std::size_t(gMessages.size());
        if (kind == "region") {
            auto* page = qobject_cast<RegionWizardPage*>(wizard.page(wizard.currentIndex()));
            // This region goes with the AU addresses, which main points at the test peer; the
            // addresses without a region lead elsewhere.
            page->regionBox()->setCurrentIndex(page->regionBox()->findText("Australia - N.Z."));
            wizard.nextButton()->click();
        } else if (kind == "database") {
            // The button is recognised by its translated caption. Its click leads to the create
            // dialog and the file dialog, which the runners set in main answer; no Next is pressed
            // here.
            for (QPushButton* button :
                 wizard.page(wizard.currentIndex())->findChildren<QPushButton*>())
                if (button->text() == QString::fromStdString(
                                          ustring_load("Create New Database...", "Wizard").str())) {
                    button->click();
                    break;
                }
        } else if (kind == "publishers") {
            auto* page =
                qobject_cast<SelectPublisherWizardPage*>(wizard.page(wizard.currentIndex()));
            // An enabled Next is the sign that the page is ready for choices. If a box came up
            // instead, no choice is made and the message check below decides.
            runUntil([&] { return wizard.nextButton()->isEnabled() || boxShown(); }, 30000);
            if (wizard.nextButton()->isEnabled() &&
                makeChoices(page->contentWindow(), options.scenario))
                wizard.nextButton()->click();
        } else if (kind == "sync") {
            auto* page = qobject_cast<SyncDatabaseWizardPage*>(wizard.page(wizard.currentIndex()));
            // Allows the synchronisation two minutes. Next is pressed just for the Finished state;
            // otherwise the page stays, and the checks below tell a shown error from a standstill.
            runUntil([&] { return page->state() != SyncDatabaseWizardPage::State::Running; },
                     120000);
            if (page->state() == SyncDatabaseWizardPage::State::Finished)
                wizard.nextButton()->click();
        } else if (kind == "plugins") {
            wizard.nextButton()->click();
        }
        // Tested before the wait below, because the title does not change after the last page and
        // the wait would run its full 30 seconds.
        if (wizard.result() == QDialog::Accepted) {
            takeShownBoxes();
            result.outcome = "finished";
            return result;
        }
        runUntil([&] { return wizard.titleText() != before || boxShown(); }, 30000);
        // A little longer, so that a box that follows closely on the change of page is also
        // collected.
        runUntil([] { return false; }, 20);
        takeShownBoxes();
        // Both conditions are needed: a message followed by a new page is a mere notice, and the
        // run goes on.
        if (std::size_t(gMessages.size()) > messagesBefore && wizard.titleText() == before) {
            // A failure was shown and the page stayed: the person gives up.
            errorShown = true;
            break;
        }
        // Neither a message nor a new page came in the time allowed, which is reported as stuck.
        if (wizard.titleText() == before)
            break;
    }
    // Also reached when the 12 turns are used up. The wizard is left through its own Cancel
    // button, as in a run cancelled on purpose, so its handling of an abandoned database runs
    // before main looks for one.
    wizard.cancelButton()->click();
    result.outcome = errorShown ? "error-shown" : "stuck";
    return result;
}

// Gives the row counts as "publisher:N,publication:N,..." in the order of the table list, or "-"
// when the database cannot be opened. With compare set, each count is held against the number of
// rows in the sample's expected table; the contents of the rows are not compared.
std::string tableRows(const std::string& database, const std::string& scenario,
                      const std::string& sample, bool compare, std::string& expected) {
    TSDBSpec spec;
    spec.path = UFileSpecCore(database.c_str());
    std::shared_ptr<TSDBAccess> access;
    // An exception from open is treated like a null result.
    try {
        access = TSDBAccess::open(spec);
    } catch (const std::exception&) {
    }
    if (!access)
        return "-";
    std::string out;
    bool equal = true;
    for (const char* table : {"publisher", "publication", "section", "colour", "mechspec", "size",
                              "style", "colourProfile", "country"}) {
        // count(*) answers with a single row, so the set holds one value. An empty set gives "?",
        // which equals no number and so counts as a difference.
        std::set<ustring> count;
        access->store()->singleColumnQuery(
            ustring(std::string("SELECT count(*) FROM ") + table + ";"), count);
        const std::string n = count.empty() ? "?" : count.begin()->str();
        out += (out.empty() ? "" : ",") + std::string(table) + ":" + n;
        if (compare) {
            // An expected table that cannot be loaded makes the result "differ", just as a wrong
            // count does.
            peers::HGTable want;
            if (!want.load(sample + "/expected/" + scenario + "/" + table + ".tsv") ||
                std::to_string(want.rows.size()) != n)
                equal = false;
        }
    }
    expected = compare ? (equal ? "equal" : "differ") : "-";
    return out;
}

} // namespace

// The order of the set-up matters: environment before the application, settings and addresses
// before the earlier database, that database before the peer is told to misbehave, and all
// answerers before the entry function, which runs the wizard to its end.
int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value matches no branch and so ends in the usage message.
        const bool more = i + 1 < argc;
        if (arg == "--sample" && more)
            options.sample = argv[++i];
        else if (arg == "--scenario" && more)
            options.scenario = argv[++i];
        else if (arg == "--entry" && more)
            options.entry = argv[++i];
        else if (arg == "--cancel-at" && more)
            options.cancelAt = argv[++i];
        else if (arg == "--folder" && more)
            options.folder = argv[++i];
        else if (arg == "--damage" && more) {
            std::string value = argv[++i];
            // Splits at the first two colons, so TEXT may hold more of them: "3:error:a:b" gives
            // ordinal 3, the error hook and the text "a:b".
            const std::size_t colon = value.find(':');
            const std::size_t second =
                colon == std::string::npos ? std::string::npos : value.find(':', colon + 1);
            if (colon == std::string::npos ||
                !readNumber(value.substr(0, colon), options.damageOrdinal) ||
                !hookNamed(value.substr(colon + 1, second == std::string::npos
                                                       ? std::string::npos
                                                       : second - colon - 1),
                           options.damage)) {
                std::fprintf(stderr, "wizard-run: bad --damage %s\n", value.c_str());
                return 2;
            }
            if (second != std::string::npos)
                options.damageText = value.substr(second + 1);
        } else if (arg == "--reply" && more) {
            std::string value = argv[++i];
            // Splits at the last colon, so the file's name may hold colons: "a:b.txt:4" gives the
            // file "a:b.txt" and ordinal 4.
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos ||
                !readNumber(value.substr(colon + 1), options.replyOrdinal)) {
                std::fprintf(stderr, "wizard-run: bad --reply %s\n", value.c_str());
                return 2;
            }
            options.replyFile = value.substr(0, colon);
        } else {
            std::fprintf(stderr,
                         "usage: wizard-run [--sample FOLDER] [--scenario all|selected|none] "
                         "[--entry first|database|content|plugins] [--cancel-at PAGE] "
                         "[--damage ORDINAL:KIND[:TEXT]] [--reply FILE:ORDINAL] "
                         "[--folder FOLDER]\n");
            return 2;
        }
    }
    const std::set<std::string> entries = {"first", "database", "content", "plugins"};
    const std::set<std::string> scenarios = {"all", "selected", "none"};
    if (!entries.count(options.entry) || !scenarios.count(options.scenario) ||
        !fs::exists(options.sample + "/scenarios.json")) {
        std::fprintf(stderr, "wizard-run: bad entry or scenario, or no sample at %s\n",
                     options.sample.c_str());
        return 2;
    }
    // Has to precede the QApplication, which picks its platform when constructed. A platform set
    // by the caller is kept, so a run can be watched on screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown the program name alone and does not try to read this tool's options.
    // QApplication keeps a reference to the count, so the variable must outlive it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // main does not delete this stream, because log records can still be written while the program
    // ends.
    tsu::g_logger.redirect_sink_for_testing(new std::ostringstream);

    // Removed with its contents when main returns; a folder given with --folder stays, so its
    // databases can be looked at afterwards.
    QTemporaryDir scratch;
    const std::string folder =
        options.folder.empty() ? scratch.path().toStdString() : options.folder;
    fs::create_directories(folder + "/db");
    fs::create_directories(folder + "/appdata");
    fs::create_directories(folder + "/host");
    ::setenv("TS_APPDATA_DIR", (folder + "/appdata").c_str(), 1);
    // Keeps the settings of the run inside its folder, apart from those of the person running it.
    UserSettings::set_store_root(UFileSpecCore(ustring(folder + "/settings")));
    UserSettings::set_identity("corvalen", "tessarinwizardrun");
    useSampleResources(options.sample, folder);

    peers::HGPeer peer(options.sample);
    // The addresses without a region do not lead to the peer, so a request made without regard to
    // the region fails instead of passing unnoticed.
    setConfigValue("SYNCURL", "http://127.0.0.1:1/hg");
    setConfigValue("IMAGEURL", "http://127.0.0.1:1/images/");
    setConfigValue("SYNCURL_AU", ustring(peer.syncURL()));
    setConfigValue("IMAGEURL_AU", ustring(peer.imageURL()));
    setConfigValue("TIMEOUT", "10");

    // The earlier database of the later entry points.
    std::string earlier, earlierBytes;
    TSPreferences::instance().resetDatabaseSettings();
    if (options.entry != "first") {
        // Set before serverConnectionSettings() is asked, so the earlier database is made through
        // the test peer.
        setConfigValue("DEFAULT_REGION", "AU");
        earlier = folder + "/db/earlier.tsdb";
        TSDBSpec spec;
        spec.path = UFileSpecCore(ustring(earlier));
        std::shared_ptr<TSDBAccess> access =
            TSDBAccess::createNew(spec, serverConnectionSettings(), kSampleUser);
        if (!access) {
            std::fprintf(stderr, "wizard-run: the earlier database could not be made\n");
            return 2;
        }
        {
            // The updater lives in a block of its own, so it is gone before the database it was
            // made from is released.
            std::unique_ptr<TSDBUpdater> updater =
                access->createUpdater(serverConnectionSettings());
            // The same choices as the "selected" scenario: all of GB, and two publications of DE.
            updater->setCountryChoices({{"GB", "", "ALL"}});
            std::vector<DBPublisherPublication> list;
            updater->getCountryPublications("DE", list);
            for (DBPublisherPublication& p : list)
                p.include = p.publicationID == 1002 || p.publicationID == 1006;
            updater->setPublicationSelection("DE", list);
        }
        // Released before the file is read, so that the bytes kept for the later comparison are
        // those of a closed database.
        access.reset();
        TSPreferences::instance().setValue("DatabaseSpec", ustring(earlier));
        earlierBytes = fileBytes(earlier);
    } else {
        setConfigValue("DEFAULT_REGION", "");
    }

    // The damage starts once the set-up is done.
    if (options.damage != peers::HGHook::None)
        peer.setHook(options.damageOrdinal, 0, options.damage, options.damageText);
    if (options.replyOrdinal >= 0) {
        // Read whole before the wizard starts, so a file that cannot be read ends as a usage error
        // and not as a failed run.
        std::ifstream in(options.replyFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "wizard-run: cannot read %s\n", options.replyFile.c_str());
            return 2;
        }
        peer.setHook(options.replyOrdinal, 0, peers::HGHook::ReplaceBody,
                     std::string(std::istreambuf_iterator<char>(in), {}));
    }

    // The answer to every file dialog, and the path at which a leftover database is looked for
    // after the run.
    const std::string chosen = folder + "/db/new.tsdb";
    setWizardPluginInstallerMaker(
        [folder] { return std::make_unique<RunInstaller>(folder + "/host"); });
    // setText does not emit textEdited, so the dialog's slot is called by hand before the dialog
    // is accepted.
    setCreateDatabaseDialogRunner([](TSCreateDatabaseDialog& dialog) {
        dialog.findChild<QLineEdit*>("username")->setText("sample GB");
        dialog.findChild<QLineEdit*>("password")->setText("s3cret pass");
        dialog.on_textEdited(QString());
        dialog.accept_create();
        return dialog.result();
    });
    setFileDialogAnswerer(
        [chosen](const FileDialogRequest&) { return QStringList{QString::fromStdString(chosen)}; });
    // Boxes that come through this answerer are recorded and answered with OK without being shown.
    setMessageBoxAnswerer([](QMessageBox& box) {
        gMessages << box.text();
        return int(QMessageBox::Ok);
    });
    Drive driven;
    // Stands in for running the wizard modally. The lambda refers to driven and options, which
    // therefore have to live until the entry function has returned.
    setSetupWizardRunner([&](SetupWizard& wizard) {
        driven = drive(wizard, options);
        return wizard.result();
    });

    bool result = false;
    if (options.entry == "first")
        result = SetupWizard::runInitialSetup(true, true, true);
    else if (options.entry == "database")
        result = SetupWizard::changeDatabase();
    else if (options.entry == "content")
        result = SetupWizard::changeDatabaseContent();
    else
        result = SetupWizard::installPlugins();
    // Collects boxes put up after the wizard was left, which drive could no longer see.
    takeShownBoxes();
    // The entry function ended without running the wizard, so its own answer is all there is to go
    // by.
    if (driven.pages.empty())
        driven.outcome = result ? "finished" : "error-shown";

    // Read after the run: the path the settings now name, whether that is the new database or
    // still the earlier one.
    const std::string spec = TSPreferences::read("DatabaseSpec").str();
    const bool finished = driven.outcome == "finished";
    const bool partial = !finished && fs::exists(chosen);
    const std::string earlierState =
        earlier.empty() ? "-" : (fileBytes(earlier) == earlierBytes ? "same" : "changed");
    std::string expected;
    // The expected tables describe an undisturbed synchronisation, so damaged or replaced replies
    // and the plug-in entry are not compared.
    const bool compare = finished && options.entry != "plugins" &&
                         options.damage == peers::HGHook::None && options.replyOrdinal < 0;
    const std::string rows = tableRows(spec, options.scenario, options.sample, compare, expected);
    std::string pages, messages;
    for (const std::string& page : driven.pages)
        pages += (pages.empty() ? "" : ",") + page;
    // simplified() turns tabs and line breaks into single spaces, which keeps the report on one
    // line with its tab-separated fields intact.
    for (const QString& message : gMessages)
        messages += (messages.empty() ? "" : "|") + message.simplified().toStdString();
    std::printf("pages=%s\toutcome=%s\tmessages=%s\tspec=%s\trows=%s\tpartial=%d\tearlier=%s\t"
                "expected=%s\n",
                pages.c_str(), driven.outcome.c_str(), messages.c_str(), spec.c_str(), rows.c_str(),
                partial ? 1 : 0, earlierState.c_str(), expected.c_str());
    // The outcome by itself does not decide the status: a cancelled or stuck run also gives 0 if
    // it left no database at the chosen path and the earlier one unchanged. A finished run may
    // change the earlier database, as that is what the content entry is for.
    const bool kept = !partial && (finished || earlierState != "changed") && expected != "differ";
    return kept ? 0 : 1;
}
