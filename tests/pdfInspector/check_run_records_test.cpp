// The inspector over records of real check runs in this process, held
// against what the poppler tools read from the same files: font rows
// against pdffonts, image rows against pdfimages -list, the box table
// against pdfinfo -box. (What the problems of check runs do to the list
// and the preview: problem_marks_test.cpp.)
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/BoxTableModel.h"
#include "pdfInspector/ImageTableModel.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"
#include "pdfInspector/ProblemModel.h"

#include "blank_pages.h"
#include "gui_test.h"
#include "inspector_check_run.h"
#include "inspector_poppler.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace check_run_records_test {

struct Window : InspectorDocumentWindow {
    ustring documentPassword() const override { return ustring(); }
};

std::string Fixture(const std::string& name) {
    return std::string(TS_PREFLIGHT_FIXTURES) + "/" + name + ".pdf";
}
std::string Sample(const std::string& name) {
    return std::string(TS_SAMPLES_DIR) + "/" + name + ".pdf";
}

using namespace inspectorpoppler;

class CheckRunRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        view.reset(PDFInspectorView::loadForm(&window, nullptr));
        ASSERT_TRUE(view) << "the form PDFInspector.ui did not load";
        view->resize(1000, 800);
        view->show();
        ASSERT_TRUE(testsupport::waitUntilExposed(view.get()));
        fonts = view->findChild<QTreeView*>("fontsTreeView");
        images = view->findChild<QTreeView*>("imageTableView");
        boxes = view->findChild<QTableView*>("boxTableView");
        units = view->findChild<QComboBox*>("pageMarginsChoice");
        bounds = view->findChild<QComboBox*>("showBoundsChoice");
        problems = view->findChild<QTreeView*>("problemList");
        ASSERT_TRUE(fonts && images && boxes && units && bounds && problems);
        for (QAbstractItemModel* model :
             {fonts->model(), images->model(), boxes->model(), problems->model()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    void TearDown() override {
        testers.clear();
        view.reset();
        APDFLRenderer::shutdownWorker();
    }

    // Checks the file in this process and shows its record.
    void check(const std::string& file, const inspectorcheck::CheckOptions& options = {}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing";
        record = inspectorcheck::RunCheck(file, options);
        view->setDocument(UFileSpecCore(file.c_str()), false, {}, {}, {},
                          std::make_shared<BlankPages>());
        view->setAnalysis(record);
    }

    std::vector<std::string> fontRows() const {
        std::vector<std::string> out;
        QAbstractItemModel* model = fonts->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            out.push_back(FontRowKey(model->index(r, 0).data().toString().toStdString(),
                                     model->index(r, 2).data().toString().toStdString(),
                                     model->index(r, 1).data().toString().toStdString()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    Window window;
    std::unique_ptr<PDFInspectorView> view;
    std::shared_ptr<umessage> record;
    QTreeView* fonts = nullptr;
    QTreeView* images = nullptr;
    QTableView* boxes = nullptr;
    QComboBox* units = nullptr;
    QComboBox* bounds = nullptr;
    QTreeView* problems = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// Every font that sets text is a row with pdffonts' name, type, embedding
// and subset flag.
TEST_F(CheckRunRecords, FontRowsAsPdffontsListsThem) {
    for (const std::string& file : {Sample("sample-ad-faulty"), Fixture("fonts-mixed"),
                                    Fixture("fonts-urw"), Fixture("float-ad")}) {
        SCOPED_TRACE(file);
        check(file);
        const auto expected = PopplerFonts(file);
        ASSERT_FALSE(expected.empty()) << "pdffonts lists no font";
        EXPECT_EQ(fontRows(), expected);
    }
}

// The image rows' placements (x N) add up to pdfimages' image lines; each
// row's size and bits are one of those lines', its resolution the smaller
// of that line's two (within 1 ppi).
TEST_F(CheckRunRecords, ImageRowsAsPdfimagesListsThem) {
    for (const std::string& file : {Sample("sample-ad-faulty"), Fixture("images-encoding"),
                                    Fixture("images-placement"), Fixture("images-resolution")}) {
        SCOPED_TRACE(file);
        check(file);
        const auto expected = PopplerImages(file);
        ASSERT_FALSE(expected.empty()) << "pdfimages lists no image";
        auto* proxy = dynamic_cast<QSortFilterProxyModel*>(images->model());
        auto* model = proxy ? dynamic_cast<ImageTableModel*>(proxy->sourceModel()) : nullptr;
        ASSERT_TRUE(model);
        int placements = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            ImageTableRow row;
            ASSERT_TRUE(model->rowAt(r, row));
            const ImageRowFacts facts{row.name.toStdString(), row.item.pixelWidth(),
                                      row.item.pixelHeight(), row.item.bitsPerComponent(),
                                      row.resolution};
            placements += PlacementsOf(facts.name);
            EXPECT_TRUE(ListedIn(expected, facts))
                << facts.name << ": " << facts.width << "x" << facts.height << ", " << facts.bpc
                << " bits, " << facts.resolution << " ppi";
        }
        EXPECT_EQ(placements, static_cast<int>(expected.size()));
    }
}

// Each box row reads, in millimetres, as pdfinfo -box gives the box of
// the first page, to the decimals the column shows; a box reaching outside
// the media box is compared as pdfinfo clips it.
TEST_F(CheckRunRecords, BoxRowsAsPdfinfoGivesThem) {
    const char* const files[] = {"pages-bleed",
                                 "boxes-groups",
                                 "boxes-marks",
                                 "boxes-pdfx-bleed-nested",
                                 "boxes-pdfx-bleed-outside",
                                 "boxes-rotated",
                                 "boxes-spread-match",
                                 "boxes-spread-mismatch",
                                 "boxes-typearea-media",
                                 "boxes-typearea-trim"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string file = Fixture(name);
        check(file);
        units->setCurrentIndex(2); // mm
        bounds->setCurrentIndex(0);
        std::map<std::string, std::vector<double>> expected;
        for (const std::string& line :
             OutputLines("pdfinfo -box " + Quoted(file) + " 2>/dev/null")) {
            const auto colon = line.find("Box:");
            if (colon == std::string::npos || line.find(' ') < colon)
                continue;
            std::istringstream in(line.substr(colon + 4));
            std::vector<double> v(4);
            if (in >> v[0] >> v[1] >> v[2] >> v[3])
                expected[line.substr(0, colon + 3)] = v;
        }
        ASSERT_EQ(expected.count("MediaBox"), 1u) << "pdfinfo gives no media box";
        QAbstractItemModel* model = boxes->model();
        ASSERT_GT(model->rowCount(), 0);
        // Each row's cells as numbers with their slack: half the last digit
        // shown, and pdfinfo's own rounding to hundredths of a point.
        const double mm = 25.4 / 72;
        struct Cells {
            std::string box;
            double v[BoxTableModel::kColumnCount];
            double slack[BoxTableModel::kColumnCount];
        };
        std::vector<Cells> rows;
        const Cells* media = nullptr;
        for (int r = 0; r < model->rowCount(); ++r) {
            Cells row;
            row.box = model->index(r, 0).data(Qt::UserRole).toString().toStdString();
            row.box.erase(std::remove(row.box.begin(), row.box.end(), ' '), row.box.end());
            for (int c = 0; c < BoxTableModel::kColumnCount; ++c) {
                const std::string cell = model->index(r, c).data().toString().toStdString();
                ASSERT_TRUE(cell.size() > 2 && cell.compare(cell.size() - 2, 2, "mm") == 0)
                    << row.box << ": " << cell;
                const auto dot = cell.find('.');
                const int decimals =
                    dot == std::string::npos ? 0 : static_cast<int>(cell.size() - 2 - dot - 1);
                // Read without the process locale, as the table writes it.
                row.v[c] = QString::fromStdString(cell.substr(0, cell.size() - 2)).toDouble();
                row.slack[c] = 0.5 * std::pow(10.0, -decimals) + 0.006 * mm;
            }
            rows.push_back(row);
        }
        for (const Cells& row : rows)
            if (row.box == "MediaBox")
                media = &row;
        ASSERT_TRUE(media) << "the table has no media box";
        for (const Cells& shown : rows) {
            Cells row = shown;
            ASSERT_EQ(expected.count(row.box), 1u) << row.box;
            // pdfinfo clips every box to the media box; the table shows the
            // box as the file stores it (a bleed box may reach outside).
            if (&shown != media) {
                row.v[BoxTableModel::kLeft] = std::max(row.v[0], media->v[0]);
                row.v[BoxTableModel::kRight] = std::min(row.v[1], media->v[1]);
                row.v[BoxTableModel::kBottom] = std::max(row.v[2], media->v[2]);
                row.v[BoxTableModel::kTop] = std::min(row.v[3], media->v[3]);
                row.v[BoxTableModel::kHeight] = std::min(row.v[4], row.v[3] - row.v[2]);
                row.v[BoxTableModel::kWidth] = std::min(row.v[5], row.v[1] - row.v[0]);
                row.slack[4] += row.slack[2] + row.slack[3];
                row.slack[5] += row.slack[0] + row.slack[1];
            }
            const auto& v = expected[row.box];
            const double want[] = {std::min(v[0], v[2]) * mm,  std::max(v[0], v[2]) * mm,
                                   std::min(v[1], v[3]) * mm,  std::max(v[1], v[3]) * mm,
                                   std::abs(v[3] - v[1]) * mm, std::abs(v[2] - v[0]) * mm};
            for (int c = 0; c < BoxTableModel::kColumnCount; ++c)
                EXPECT_NEAR(row.v[c], want[c], row.slack[c] + 0.006 * mm)
                    << row.box << " column " << c;
        }
    }
}

} // namespace check_run_records_test
