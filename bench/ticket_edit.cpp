// ticket-edit FILE... [--db DB] [--pages DIR]: each ticket file in the
// destination editor's view (TSDocument.ui, offscreen): every destination
// selected, every editable field entered and left by Tab, the pages counted
// (and written to DIR when given): each destination's page as the file
// gives it, then every page the fields ask for; the ticket saved through
// the view and read back. One line per file, tab-separated:
//
//   file  format  destinations  groups  pages  round-trip  boxes
//
// format "refused" when no reader takes the file (or it is over 16 MiB);
// round-trip "yes" when the saved file reads back and writes the same bytes
// again, "unsaved" when the view refused to save it (no well-formed ticket). Message boxes are
// answered Ok and counted. Exit 1 when a saved ticket does not round-trip.
#include "ticketEditor/DocumentForm.h"
#include "ticketEditor/FFReference.h"
#include "ticketEditor/InfoPages.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/log/Logger.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

struct Options {
    std::vector<std::string> files;
    std::string database;
    std::string pages;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc)
            options.database = argv[++i];
        else if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc)
            options.pages = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return false;
        else
            options.files.push_back(argv[i]);
    }
    return !options.files.empty();
}

void settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// One file; false when its saved ticket did not round-trip.
bool editFile(const std::string& path, const std::string& scratch, const std::string& pagesDir,
              const std::shared_ptr<TSDBReader>& reader, int& boxes) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    WTicketT ticket(std::make_shared<umessage>());
    TicketFormat format = TicketFormat::none;
    if (!error && size <= kMaxTicketBytes) {
        std::ifstream input(path, std::ios::binary);
        try {
            format = readTicketStream(input, *ticket);
        } catch (const std::exception&) {
            format = TicketFormat::none;
        }
    }
    if (format == TicketFormat::none) {
        std::cout << path << "\trefused\t0\t0\t0\t-\t0\n";
        return true;
    }
    MakeTicketWellFormed(ticket.message().get());
    // Copies of the destinations as read (at most 500), for their pages.
    std::vector<std::shared_ptr<umessage>> asRead;
    for (uint64_t i = 0; i < 500; ++i) {
        const std::shared_ptr<umessage> d = ticket.destination(i);
        if (!d)
            break;
        asRead.push_back(std::make_shared<umessage>(*d));
    }
    const int boxesBefore = boxes;
    std::unique_ptr<QWidget> window(loadDocumentForm(false));
    auto* view = window ? window->findChild<LookupView*>("jobInfo") : nullptr;
    if (!view) {
        std::cout << path << '\t' << ticketFormatName(format) << "\t-\t-\t-\tno-form\t0\n";
        return false;
    }
    view->setupForm(&ticket);
    view->reloadTicket();
    settle();
    LookupTicketModel& model = view->ticketModel();
    int pages = 0;
    static int serial = 0;
    // An empty request shows the current destination's page (with its size
    // drawing), as the view's web view does.
    auto countPage = [&](QString html) {
        if (html.isEmpty()) {
            const auto destination = model.currentDestination();
            if (!destination)
                return;
            const ustring page = destinationHtml(*destination, reader, model.localSettingsName());
            html = QString::fromUtf8(page.c_str(), static_cast<int>(page.size()));
        }
        if (!pagesDir.empty()) {
            std::ofstream out(pagesDir + "/page-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(serial++) + ".html",
                              std::ios::binary);
            out << html.toStdString();
        }
        ++pages;
    };
    // The page of each destination as the file gives it, before the
    // database resolves it: its own sizes and bleeds drawn, whatever the
    // database holds.
    for (const std::shared_ptr<umessage>& d : asRead) {
        const ustring page = destinationHtml(BDestination(nullptr, d), nullptr, ustring());
        countPage(QString::fromUtf8(page.c_str(), static_cast<int>(page.size())));
    }
    const int rows = model.rowCount();
    for (int row = 0; row < rows && row < 500; ++row) {
        view->destinationListView()->selectionModel()->select(
            view->destinationModel()->index(row, 1),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
        const auto fields = view->fields();
        for (const auto& field : fields) {
            QObject::connect(field.get(), &FormField::changeWebViewContent, countPage);
            if (!field->isEditable() || !field->editor())
                continue;
            field->setTarget2();
            field->enter();
            settle(3);
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(field->editor(), &tab);
            settle(3);
            QObject::disconnect(field.get(), &FormField::changeWebViewContent, nullptr, nullptr);
        }
    }
    const std::size_t destinations = model.destinationIdentifiers().size();
    const std::size_t groups = model.groups().size();
    const std::string saved = scratch + "/saved.tsticket";
    std::filesystem::remove(saved, error);
    // A record that is no well-formed ticket is not saved (the view says so
    // in a box): "unsaved", not a failed round trip.
    if (!view->saveTicketTo(QString::fromStdString(saved))) {
        std::cout << path << '\t' << ticketFormatName(format) << '\t' << destinations << '\t'
                  << groups << '\t' << pages << "\tunsaved\t" << (boxes - boxesBefore) << '\n';
        return true;
    }
    bool roundTrip = true;
    {
        WTicketT back;
        std::ifstream input(saved, std::ios::binary);
        std::ostringstream again;
        roundTrip = readTicketFile(input, back, false) && writeTicketFile(again, back) &&
                    again.str() == fileBytes(saved);
    }
    std::cout << path << '\t' << ticketFormatName(format) << '\t' << destinations << '\t' << groups
              << '\t' << pages << '\t' << (roundTrip ? "yes" : "unequal") << '\t'
              << (boxes - boxesBefore) << '\n';
    return roundTrip;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::cerr << "usage: ticket-edit FILE... [--db DB] [--pages DIR]\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    std::string scratch = std::filesystem::temp_directory_path().string() + "/ticket-edit-XXXXXX";
    if (!::mkdtemp(scratch.data())) {
        std::cerr << "ticket-edit: no scratch folder\n";
        return 2;
    }
    if (!std::getenv("TS_APPDATA_DIR"))
        ::setenv("TS_APPDATA_DIR", (scratch + "/appdata").c_str(), 1);
    TSPreferences::instance().setApplicationDataFolder(ustring(scratch.c_str()));
    TSPreferences::instance().setValue("UserUnits", "mm");
    std::shared_ptr<TSDBAccess> access;
    std::shared_ptr<TSDBReader> reader;
    if (!options.database.empty()) {
        // A copy: the view never writes to the caller's database.
        std::error_code error;
        std::filesystem::copy_file(options.database, scratch + "/copy.db", error);
        TSDBSpec spec;
        spec.path = UFileSpecCore((scratch + "/copy.db").c_str());
        access = error ? nullptr : TSDBAccess::open(spec);
        if (!access) {
            std::cerr << "ticket-edit: cannot open database " << options.database << "\n";
            return 2;
        }
        reader = access->getReader();
    }
    setLookupViewDatabase([reader] { return reader; }, [access] { return access; });
    setEditorDatabaseReaderSource([reader] { return reader; });
    int boxes = 0;
    setMessageBoxAnswerer([&boxes](QMessageBox& box) {
        ++boxes;
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->click();
        else if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
            cancel->click();
        return 0;
    });
    bool all = true;
    for (const std::string& file : options.files)
        all = editFile(file, scratch, options.pages, reader, boxes) && all;
    setLookupViewDatabase(nullptr, nullptr);
    setEditorDatabaseReaderSource(nullptr);
    reader.reset();
    access.reset();
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return all ? 0 : 1;
}
