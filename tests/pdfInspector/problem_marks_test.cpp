// What the problem list shows and what a selected problem does to the
// preview, one table per behaviour over three kinds of source: the list's
// model over the records of make_panel_records.py, the inspector view over
// those records, and the view over the records of real check runs in this
// process. Severity order, the ink view of an ink problem, the zoom of a
// float problem and the entry of a locked or damaged file.
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"
#include "pdfInspector/ProblemModel.h"

#include "blank_pages.h"
#include "inspector_check_run.h"
#include "panel_records.h"

#include "filter_bytes.h"
#include "gui_test.h"
#include "log_sink_guard.h"
#include "numbered_pdf.h"
#include "small_limit_document.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace problem_marks_test {

struct Window : InspectorDocumentWindow {
    int passwordAsked = 0;
    ustring documentPassword() const override { return ustring(); }
    void askDocumentPassword() override { ++passwordAsked; }
};

// Where the problems come from.
struct Source {
    enum Kind {
        Model,    // the list's model alone over a panel record
        Locked,   // the list's model told the file is locked
        Damaged,  // the list's model told the file is damaged
        View,     // the view over a panel record
        CheckRun, // the view over the record of a check run of a fixture
    };
    Kind kind;
    // The panel record's label, or the fixture: "samples/NAME" or the name
    // of a check fixture; with a ticket of the check fixtures when given.
    std::string name;
    std::string ticket;

    bool inView() const { return kind == View || kind == CheckRun; }
    bool operator==(const Source& other) const {
        return kind == other.kind && name == other.name && ticket == other.ticket;
    }
};

// A problem of the list: its top-level row, or the row of the first problem
// whose "what" is the key.
struct Pick {
    int row = -1;
    const char* key = nullptr;
};

std::vector<std::string> texts(const ProblemModel& model, const QModelIndex& parent = {}) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(parent); ++r)
        out.push_back(model.index(r, 0, parent).data().toString().toStdString());
    return out;
}

class ProblemMarks : public ::testing::Test {
  protected:
    void SetUp() override {
        view.reset(PDFInspectorView::loadForm(&window, nullptr));
        ASSERT_TRUE(view) << "the form PDFInspector.ui did not load";
        view->resize(1000, 800);
        view->show();
        ASSERT_TRUE(testsupport::waitUntilExposed(view.get()));
        list = view->findChild<QTreeView*>("problemList");
        ASSERT_TRUE(list && dynamic_cast<ProblemModel*>(list->model()));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    void TearDown() override {
        testers.clear();
        view.reset();
        APDFLRenderer::shutdownWorker();
    }

    // Shows the source unless it is the one shown last (a row's selection
    // then follows the row before it); the model that lists its problems.
    ProblemModel& show(const Source& source) {
        if (shown && *shown == source)
            return current();
        shown = source;
        record.reset();
        switch (source.kind) {
        case Source::Model:
            model.showProblems(panel_records::labelled("analyses", source.name).get());
            break;
        case Source::Locked:
            model.showPasswordProtected();
            break;
        case Source::Damaged:
            model.showDamaged(QString::fromStdString(source.name));
            break;
        case Source::View:
            view->setDocument(UFileSpecCore(TS_PREVIEW_FIXTURES "/patches.pdf"), false, {}, {}, {},
                              std::make_shared<BlankPages>());
            view->setAnalysis(panel_records::labelled("analyses", source.name));
            break;
        case Source::CheckRun: {
            const std::string file =
                source.name.rfind("samples/", 0) == 0
                    ? std::string(TS_SAMPLES_DIR) + "/" + source.name.substr(8) + ".pdf"
                    : std::string(TS_PREFLIGHT_FIXTURES) + "/" + source.name + ".pdf";
            EXPECT_TRUE(std::filesystem::exists(file)) << file << " is missing";
            inspectorcheck::CheckOptions options;
            if (!source.ticket.empty())
                options.ticket = std::string(TS_PREFLIGHT_TICKETS) + "/" + source.ticket;
            record = inspectorcheck::RunCheck(file, options);
            view->setDocument(UFileSpecCore(file.c_str()), false, {}, {}, {},
                              std::make_shared<BlankPages>());
            view->setAnalysis(record);
            break;
        }
        }
        return current();
    }
    ProblemModel& current() {
        return shown && shown->inView() ? *dynamic_cast<ProblemModel*>(list->model()) : model;
    }
    // The row picked; -1 when the list has no such problem.
    int rowOf(const Pick& pick) {
        if (!pick.key)
            return pick.row;
        ProblemModel& m = current();
        for (int r = 0; r < m.rowCount(); ++r) {
            const ProblemItem* item = m.itemAt(m.index(r, 0));
            if (item && item->record && item->record->what() == pick.key)
                return r;
        }
        return -1;
    }
    const ProblemItem& item(int row) { return *current().itemAt(current().index(row, 0)); }
    // Selects the row in the view's list.
    void select(int row) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
    }
    void click(int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    Window window;
    std::unique_ptr<PDFInspectorView> view;
    QTreeView* list = nullptr;
    ProblemModel model;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    std::optional<Source> shown;
    std::shared_ptr<umessage> record;
};

} // namespace problem_marks_test

using namespace problem_marks_test;

// Faults, then warnings, then notes; equal severities keep the record's
// order; "ignore" leaves an entry out together with its sub-problems.
TEST_F(ProblemMarks, FaultsThenWarningsThenNotes) {
    const struct {
        Source source;
        // Empty: not compared (a check run's texts).
        std::vector<std::string> texts;
        // Each of the three severities is listed.
        bool everyKind;
    } rows[] = {
        {{Source::Model, "severities"}, {"A fault", "A warning", "A note"}, true},
        {{Source::Model, "equal-severities"},
         {"F3", "F6", "F9", "F12", "W1", "W2", "W4", "W5", "W7", "W8", "W10", "W11"},
         false},
        {{Source::View, "ad"},
         {"Object close to the trim", "Total ink above the limit", "Image resolution",
          "Overprinting white", "Font not embedded", "Index missing", "Image on page three"},
         true},
        {{Source::CheckRun, "samples/sample-ad-faulty"}, {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source.name);
        ProblemModel& m = show(row.source);
        std::vector<int> severities;
        for (int r = 0; r < m.rowCount(); ++r)
            severities.push_back(item(r).severity);
        ASSERT_FALSE(severities.empty());
        EXPECT_TRUE(std::is_sorted(severities.rbegin(), severities.rend()));
        if (!row.texts.empty())
            EXPECT_EQ(texts(m), row.texts);
        if (row.everyKind)
            for (int severity : {ProblemItem::kFault, ProblemItem::kWarning, ProblemItem::kNote})
                EXPECT_NE(std::find(severities.begin(), severities.end(), severity),
                          severities.end())
                    << "no problem of severity " << severity;
    }
}

// An ink problem with limits turns the preview's ink view on at the third
// limit; selecting another problem turns it off again.
TEST_F(ProblemMarks, InkProblemShowsTheInkView) {
    constexpr int kAny = -2;
    const struct {
        Source source;
        Pick pick;
        // The limits the problem gives (kAny: not compared); none: no ink view.
        std::optional<std::array<int, 3>> limits;
    } rows[] = {
        {{Source::Model, "ink"}, {2}, std::array<int, 3>{300, 280, 320}},
        {{Source::Model, "ink"}, {3}, std::nullopt},
        {{Source::Model, "ink"}, {4}, std::array<int, 3>{-1, -1, 250}},
        {{Source::Model, "ink"}, {5}, std::nullopt},
        {{Source::View, "ad"}, {1}, std::array<int, 3>{300, 300, 320}},
        {{Source::View, "ad"}, {3}, std::nullopt},
        {{Source::CheckRun, "ink-tac"}, {-1, "InkWeightTAC"}, std::array<int, 3>{kAny, kAny, 330}},
        {{Source::CheckRun, "ink-tac"}, {-1, "PDFMultiPage"}, std::nullopt},
    };
    for (const auto& row : rows) {
        ProblemModel& m = show(row.source);
        const int r = rowOf(row.pick);
        SCOPED_TRACE(row.source.name + " row " + std::to_string(r));
        ASSERT_GE(r, 0) << "no such problem";
        ASSERT_LT(r, m.rowCount());
        const auto limits = problemInkLimits(item(r));
        ASSERT_EQ(limits.has_value(), row.limits.has_value());
        if (limits)
            for (int i = 0; i < 3; ++i)
                if ((*row.limits)[std::size_t(i)] != kAny)
                    EXPECT_EQ((*limits)[std::size_t(i)], (*row.limits)[std::size_t(i)]) << i;
        if (!row.source.inView())
            continue;
        select(r);
        EXPECT_EQ(view->preview()->showsInkView(), row.limits.has_value());
        if (row.limits)
            EXPECT_EQ(view->preview()->inkLimit(), (*row.limits)[2]);
    }
}

// A float problem (top and bottom, or sideways) zooms the preview to its
// selection; selecting another problem zooms out again.
TEST_F(ProblemMarks, FloatProblemZoomsToTheSelection) {
    const struct {
        Source source;
        Pick pick;
        bool zooms;
    } rows[] = {
        {{Source::Model, "ink"}, {0}, true},
        {{Source::Model, "ink"}, {1}, true},
        {{Source::Model, "ink"}, {2}, false},
        {{Source::Model, "ink"}, {3}, false},
        {{Source::Model, "ink"}, {4}, false},
        {{Source::Model, "ink"}, {5}, false},
        {{Source::View, "ad"}, {1}, false},
        {{Source::View, "ad"}, {3}, false},
        {{Source::View, "ad"}, {0}, true},
        {{Source::View, "ad"}, {2}, false},
        {{Source::CheckRun, "float-ad", "one-destination.json"}, {-1, "FloatTB"}, true},
        {{Source::CheckRun, "float-ad", "one-destination.json"},
         {-1, "Base14FontNotEmbedded"},
         false},
    };
    for (const auto& row : rows) {
        ProblemModel& m = show(row.source);
        const int r = rowOf(row.pick);
        SCOPED_TRACE(row.source.name + " row " + std::to_string(r));
        ASSERT_GE(r, 0) << "no such problem";
        ASSERT_LT(r, m.rowCount());
        EXPECT_EQ(problemZoomsToSelection(item(r)), row.zooms);
        if (!row.source.inView())
            continue;
        select(r);
        EXPECT_EQ(view->preview()->zoomToSelection(), row.zooms);
    }
}

// A locked file lists only the password entry, which a click asks the
// document window for once; a damaged one lists the damage with the
// reason under it and asks for nothing; clearing lists nothing.
TEST_F(ProblemMarks, LockedAndDamagedFilesListTheirEntry) {
    const std::string password =
        "This PDF is password protected. Click this fault to enter a password.";
    const std::string damaged = "The file is damaged beyond repair.";
    const struct {
        Source source;
        std::vector<std::string> texts;
        // Under the first entry.
        std::vector<std::string> under;
        bool asksPassword;
        // The document window's password requests after a click on the
        // entry (views only).
        int askedAfterClick;
    } rows[] = {
        {{Source::Locked, ""}, {password}, {}, true, 0},
        {{Source::Damaged, "xref table not found"}, {damaged}, {"xref table not found"}, false, 0},
        {{Source::View, "locked"}, {password}, {}, true, 1},
        {{Source::View, "damaged"}, {damaged}, {"xref table not found"}, false, 1},
        {{Source::CheckRun, "doc-encrypted-locked"}, {password}, {}, true, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source.name.empty() ? "locked" : row.source.name);
        ProblemModel& m = show(row.source);
        if (row.source.kind == Source::CheckRun)
            ASSERT_TRUE(record && record->bool_at_path_or("locked", false))
                << "the check did not find it locked";
        ASSERT_EQ(texts(m), row.texts);
        EXPECT_EQ(item(0).asksPassword, row.asksPassword);
        EXPECT_EQ(texts(m, m.index(0, 0)), row.under);
        for (int r = 0; r < m.rowCount(m.index(0, 0)); ++r)
            EXPECT_EQ(m.itemAt(m.index(r, 0, m.index(0, 0)))->severity, ProblemItem::kFault);
        if (!row.source.inView())
            continue;
        click(0);
        EXPECT_EQ(window.passwordAsked, row.askedAfterClick);
    }
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.root(), nullptr);
}

// Data that decodes past the document's size limit was read only in part:
// the view over the record of that check run lists each cut stream as a
// fault with its object and page, beside the run's other problems. (The
// limit is small here; the program's is at least 256 MB.)
TEST_F(ProblemMarks, DataCutAtTheSizeLimitIsAFaultOfTheList) {
    using testsupport::SmallLimitDocument;
    const std::string cut = testsupport::Deflate(
        "0 0 0 1 k 10 10 20 20 re f\n" + std::string(size_t(2 * SmallLimitDocument::kLimit), ' ') +
        "\n1 0 0 rg 40 10 20 20 re f\n");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = folder.filePath("cut.pdf").toStdString();
    {
        std::ofstream out(file, std::ios::binary);
        out << testpdf::BuildPdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
            testpdf::StreamObject("/Filter /FlateDecode", cut),
        });
    }
    testsupport::LogSinkGuard quiet(nullptr);
    SmallLimitDocument doc;
    ASSERT_TRUE(doc.OpenDoc(UFileSpecCore(file.c_str())));
    record = inspectorcheck::RunCheckOf(doc);
    shown = Source{Source::CheckRun, "cut"};
    view->setDocument(UFileSpecCore(file.c_str()), false, {}, {}, {},
                      std::make_shared<BlankPages>());
    view->setAnalysis(record);
    const int row = rowOf({-1, "PDFLibFailed"});
    ASSERT_GE(row, 0) << "no PDFLibFailed in the list";
    EXPECT_EQ(item(row).severity, ProblemItem::kFault);
    EXPECT_EQ(item(row).text.toStdString(),
              "Object 4 of page 1 could not be read in full: its decoded data passes the size "
              "limit of " +
                  std::to_string(SmallLimitDocument::kLimit) + " bytes.");
    EXPECT_GT(current().rowCount(), 1);
}
