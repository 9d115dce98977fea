// The destination editor's deferred form reload on the GUI thread, offscreen:
// the document window's form (TSDocument.ui) made anew, given the sample
// ticket over the sample database, and the one turn of the event loop that
// builds the form's fields and loads their values timed (what the window
// costs the event loop each time it shows a ticket); then the same view's
// rebuild after a change of units. The anchor, in the same run, is the
// plain cost of that many rows of a QLabel and a QLineEdit laid into a grid
// and removed again. Prints the median and the worst of each, the ratios
// and the load average.
//
// ticket_form_bench [--runs N] [--web]
// --web: the form's real web view (needs a display: xvfb-run -a, with
// QT_QPA_PLATFORM=xcb).
#include "ticketEditor/DocumentForm.h"
#include "ticketEditor/FFReference.h"
#include "ticketEditor/LookupView.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif
#ifndef TS_SOURCE_DIR
#define TS_SOURCE_DIR ""
#endif

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Runs the event loop until the view's reload has run; the seconds of the
// turn that ran it (the stall the reload causes), or -1 when it never ran.
double reloadTurn(LookupView& view) {
    for (int i = 0; i < 1000 && view.reloadPending(); ++i) {
        const double start = now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double spent = now() - start;
        if (!view.reloadPending())
            return spent;
    }
    return -1;
}

// A few turns of the event loop; the seconds of the longest.
double settle() {
    double longest = 0;
    for (int i = 0; i < 5; ++i) {
        const double start = now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        longest = std::max(longest, now() - start);
    }
    return longest;
}

// The anchor: rows of a label and a line edit laid into a grid of a shown
// widget, one turn of the event loop, then removed.
double plainRows(int rows) {
    QWidget host;
    auto* grid = new QGridLayout(&host);
    host.resize(400, 600);
    host.show();
    settle();
    const double start = now();
    for (int row = 0; row < rows; ++row) {
        auto* label = new QLabel(QStringLiteral("Field %1").arg(row), &host);
        label->setAlignment(Qt::AlignRight);
        auto* edit = new QLineEdit(&host);
        edit->setObjectName(QStringLiteral("edit_%1").arg(row));
        edit->setText(QStringLiteral("value %1").arg(row));
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return now() - start;
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double worst() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
};

} // namespace

int main(int argc, char** argv) {
    int runs = 15;
    bool webView = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--web") == 0)
            webView = true;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::string samples = TS_SAMPLES_DIR;
    std::string scratch = std::filesystem::temp_directory_path().string() + "/ticket-form-XXXXXX";
    if (!::mkdtemp(scratch.data())) {
        std::printf("cannot make a scratch folder\n");
        return 1;
    }
    ::setenv("TS_APPDATA_DIR", (scratch + "/appdata").c_str(), 1);
    std::error_code error;
    std::filesystem::copy_file(samples + "/sample.db", scratch + "/sample.db", error);
    if (error) {
        std::printf("sample database missing: %s/sample.db\n", samples.c_str());
        return 1;
    }
    TSDBSpec spec;
    spec.path = UFileSpecCore((scratch + "/sample.db").c_str());
    std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
    std::shared_ptr<TSDBReader> reader = access ? access->getReader() : nullptr;
    if (!reader) {
        std::printf("cannot open the sample database\n");
        return 1;
    }
    WTicketT ticket;
    {
        std::ifstream in(std::string(TS_SOURCE_DIR) + "/samples/sample-ad.tsticket");
        if (!in || !readTicketFile(in, ticket, false)) {
            std::printf("no sample ticket\n");
            return 1;
        }
    }
    TSPreferences::instance().setApplicationDataFolder(ustring(scratch.c_str()));
    TSPreferences::instance().setValue("UserUnits", "mm");
    setLookupViewDatabase([reader] { return reader; }, nullptr);
    setEditorDatabaseReaderSource([reader] { return reader; });

    int status = 0;
    Figures shown, later, rebuilt, anchor;
    std::size_t fieldCount = 0;
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<QWidget> window(loadDocumentForm(webView));
        auto* view = window ? window->findChild<LookupView*>("jobInfo") : nullptr;
        if (!view) {
            std::printf("TSDocument.ui did not load\n");
            status = 1;
            break;
        }
        window->resize(1000, 700);
        window->show();
        settle();
        WTicketT copy(std::make_shared<umessage>(*ticket.message()));
        view->setupForm(&copy);
        view->reloadTicket();
        view->scheduleFormReload();
        const double first = reloadTurn(*view);
        later.add(settle());
        fieldCount = view->fields().size();
        const int built = view->formBuildCount();
        // The change reaches the view from the preferences through a posted
        // call; the turn in which the form is built anew is timed.
        TSPreferences::instance().setValue("UserUnits", run % 2 ? "mm" : "in");
        double again = -1;
        for (int i = 0; i < 1000 && view->formBuildCount() == built; ++i) {
            const double start = now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (view->formBuildCount() != built)
                again = now() - start;
        }
        settle();
        if (first < 0 || again < 0 || fieldCount == 0 || view->formBuildCount() != built + 1) {
            std::printf("the form was not built (fields %zu, builds %d)\n", fieldCount,
                        view->formBuildCount());
            status = 1;
            break;
        }
        shown.add(first);
        rebuilt.add(again);
        anchor.add(plainRows(static_cast<int>(fieldCount)));
        window.reset();
        settle();
    }
    TSPreferences::instance().setValue("UserUnits", "mm");
    if (status == 0) {
        const double a = anchor.median();
        std::printf("fields in the form: %zu, runs: %d\n", fieldCount, runs);
        std::printf("form shown with a ticket: median %.1f ms, worst %.1f ms (ratio to anchor "
                    "%.2f)\n",
                    shown.median() * 1000, shown.worst() * 1000, a > 0 ? shown.median() / a : 0.0);
        std::printf("longest later turn (the info page): median %.1f ms, worst %.1f ms\n",
                    later.median() * 1000, later.worst() * 1000);
        std::printf("rebuilt after a unit change: median %.1f ms, worst %.1f ms (ratio to anchor "
                    "%.2f)\n",
                    rebuilt.median() * 1000, rebuilt.worst() * 1000,
                    a > 0 ? rebuilt.median() / a : 0.0);
        std::printf("anchor (%zu plain label and line-edit rows): median %.1f ms\n", fieldCount,
                    a * 1000);
        std::printf("load average: %s\n", loadAverage().c_str());
    }
    setEditorDatabaseReaderSource(nullptr);
    setLookupViewDatabase(nullptr, nullptr);
    reader.reset();
    access.reset();
    std::filesystem::remove_all(scratch, error);
    return status;
}
