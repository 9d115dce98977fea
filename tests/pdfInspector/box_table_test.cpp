// The box table's model over the page records of make_panel_records.py:
// rows and reference choices per page, cell texts per unit and reference,
// the decimals that keep different values apart, and the outline placement.
#include "pdfInspector/BoxTableModel.h"

#include "panel_records.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace box_table_test {

using Row = std::vector<std::string>; // name, then the six cells

std::vector<Row> rows(const BoxTableModel& model) {
    std::vector<Row> out;
    for (int r = 0; r < model.rowCount(); ++r) {
        Row row{model.index(r, 0).data(Qt::UserRole).toString().toStdString()};
        for (int c = 0; c < model.columnCount(); ++c)
            row.push_back(model.index(r, c).data().toString().toStdString());
        out.push_back(row);
    }
    return out;
}

std::vector<Row> filled(const char* page, int reference, int unit) {
    BoxTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillBoxTable(model, panel_records::labelled("pages", page).get(), reference, unit);
    return rows(model);
}

enum { kInches = 0, kCm = 1, kMm = 2, kPicas = 3, kPt = 4 };
enum { kAbsolute = 0, kToMedia = 2, kToTrim = 5 };

TEST(BoxTable, RowsAndCellsPerPageUnitAndReference) {
    const struct {
        const char* page;
        int reference;
        int unit;
        std::vector<Row> rows;
    } cases[] = {
        {"media-only",
         kAbsolute,
         kMm,
         {{"Media Box", "0mm", "210mm", "0mm", "297mm", "297mm", "210mm"}}},
        {"media-only",
         kAbsolute,
         kCm,
         {{"Media Box", "0cm", "21cm", "0cm", "29.7cm", "29.7cm", "21cm"}}},
        {"media-only",
         kAbsolute,
         kInches,
         {{"Media Box", "0in", "8.268in", "0in", "11.693in", "11.693in", "8.268in"}}},
        {"media-only",
         kAbsolute,
         kPicas,
         {{"Media Box", "0pc", "49.606pc", "0pc", "70.157pc", "70.157pc", "49.606pc"}}},
        {"media-only",
         kAbsolute,
         kPt,
         {{"Media Box", "0pt", "595.28pt", "0pt", "841.89pt", "841.89pt", "595.28pt"}}},
        {"media-only",
         kToMedia,
         kMm,
         {{"Media Box", "0mm", "0mm", "0mm", "0mm", "297mm", "210mm"}}},
        // A 3 mm bleed around the trim box reads +3 on every edge.
        {"trim-bleed",
         kToTrim,
         kMm,
         {{"Media Box", "+10mm", "+10mm", "+10mm", "+10mm", "317mm", "230mm"},
          {"Trim Box", "0mm", "0mm", "0mm", "0mm", "297mm", "210mm"},
          {"Bleed Box", "+3mm", "+3mm", "+3mm", "+3mm", "303mm", "216mm"}}},
        {"trim-bleed",
         kToMedia,
         kMm,
         {{"Media Box", "0mm", "0mm", "0mm", "0mm", "317mm", "230mm"},
          {"Trim Box", "-10mm", "-10mm", "-10mm", "-10mm", "297mm", "210mm"},
          {"Bleed Box", "-7mm", "-7mm", "-7mm", "-7mm", "303mm", "216mm"}}},
        {"all-boxes",
         kAbsolute,
         kPt,
         {{"Media Box", "0pt", "700pt", "0pt", "900pt", "900pt", "700pt"},
          {"Crop Box", "10pt", "690pt", "10pt", "890pt", "880pt", "680pt"},
          {"Art Box", "20pt", "680pt", "20pt", "880pt", "860pt", "660pt"},
          {"Trim Box", "30pt", "670pt", "30pt", "870pt", "840pt", "640pt"},
          {"Bleed Box", "25pt", "675pt", "25pt", "875pt", "850pt", "650pt"}}},
        {"no-media", kAbsolute, kMm, {}},
        // Different left edges 0.003 mm apart need three decimals; the
        // other columns keep two.
        {"close-lefts",
         kAbsolute,
         kMm,
         {{"Media Box", "210.001mm", "610mm", "0mm", "400mm", "400mm", "400mm"},
          {"Crop Box", "210.004mm", "510mm", "20mm", "320mm", "300mm", "300mm"}}},
        {"number-kinds",
         kAbsolute,
         kPt,
         {{"Media Box", "0pt", "4294967296pt", "0pt", "842pt", "842pt", "4294967296pt"}}},
        // An infinite, a short and a mistyped box count as absent; the
        // trim box reference falls back to the crop box, then the media box.
        {"unusable-boxes",
         kToTrim,
         kPt,
         {{"Media Box", "0pt", "0pt", "0pt", "0pt", "800pt", "600pt"}}},
        {"infinite-media", kAbsolute, kPt, {}},
        // Stored from the top right corner: edges from the smaller ends.
        {"negative-size",
         kAbsolute,
         kPt,
         {{"Media Box", "0pt", "600pt", "0pt", "800pt", "800pt", "600pt"},
          {"Art Box", "100pt", "500pt", "100pt", "700pt", "-600pt", "-400pt"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filled(c.page, c.reference, c.unit), c.rows)
            << c.page << " reference " << c.reference << " unit " << c.unit;
}

TEST(BoxTable, ReferenceChoicesOfAPage) {
    const struct {
        const char* page;
        std::vector<int> data;
    } cases[] = {
        {"media-only", {2}},       {"trim-bleed", {2, 5, 6}}, {"all-boxes", {2, 3, 4, 5, 6}},
        {"no-media", {}},          {"unusable-boxes", {2}},   {"infinite-media", {}},
        {"negative-size", {2, 4}},
    };
    for (const auto& c : cases) {
        std::vector<int> data;
        for (const BoundsChoice& choice :
             boundsChoices(panel_records::labelled("pages", c.page).get()))
            data.push_back(choice.data);
        EXPECT_EQ(data, c.data) << c.page;
    }
    const QVector<BoundsChoice> trim =
        boundsChoices(panel_records::labelled("pages", "trim-bleed").get());
    ASSERT_EQ(trim.size(), 3);
    EXPECT_EQ(trim[1].text.toStdString(), "Relative to Trim Box");
    EXPECT_TRUE(boundsChoices(nullptr).isEmpty());
}

TEST(BoxTable, DecimalsStartPerUnitAndGrowOnlyWhereValuesCollide) {
    BoxTableModel model;
    for (int unit = 0; unit < 7; ++unit) {
        fillBoxTable(model, panel_records::labelled("pages", "media-only").get(), kAbsolute, unit);
        const int expected = (unit == 0 || unit == 1 || unit == 3 || unit == 6) ? 3 : 2;
        for (int column = 0; column < BoxTableModel::kColumnCount; ++column)
            EXPECT_EQ(model.decimals(column), expected) << "unit " << unit;
    }
    fillBoxTable(model, panel_records::labelled("pages", "close-lefts").get(), kAbsolute, kMm);
    EXPECT_EQ(model.decimals(BoxTableModel::kLeft), 3);
    for (int column = BoxTableModel::kRight; column < BoxTableModel::kColumnCount; ++column)
        EXPECT_EQ(model.decimals(column), 2) << column;
}

// Values no number of decimals tells apart (1e-16 pt from 0, a NaN) used to
// raise the decimals for ever: the search ends at six, and a value that is
// not a number reads "–" and takes no part in it.
TEST(BoxTable, DecimalsSearchEndsOnInseparableAndNonFiniteValues) {
    BoxTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillBoxTable(model, panel_records::labelled("pages", "one-length").get(), kAbsolute, kMm);
    EXPECT_EQ(model.decimals(BoxTableModel::kLeft), BoxTableModel::kMaxDecimals);
    EXPECT_EQ(model.index(1, BoxTableModel::kLeft).data().toString().toStdString(), "0mm");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    model.clearRows();
    model.setUnit(kPt);
    model.addBox(0, 0, 100, 100, "a");
    model.addBox(nan, 0, 100, 100, "b");
    model.addBox(0, 0, nan, nan, "c");
    for (int column = 0; column < BoxTableModel::kColumnCount; ++column)
        EXPECT_EQ(model.decimals(column), 2) << column;
    EXPECT_EQ(model.index(1, BoxTableModel::kLeft).data().toString().toStdString(), "\u2013");
    EXPECT_EQ(model.index(1, BoxTableModel::kHeight).data().toString().toStdString(), "100pt");
    EXPECT_EQ(model.index(2, BoxTableModel::kWidth).data().toString().toStdString(), "\u2013");
}

TEST(BoxTable, FormatLengthSignsOnlyPositiveRelativeEdges) {
    BoxTableModel model;
    model.setUnit(kMm);
    const double mm = 72 / 25.4;
    EXPECT_EQ(model.formatLength(2, 3 * mm, true).toStdString(), "3mm");
    EXPECT_EQ(model.formatLength(2, -0.5 * mm, true).toStdString(), "-0.5mm");
    model.setRelative(true);
    EXPECT_EQ(model.formatLength(2, 3 * mm, true).toStdString(), "+3mm");
    EXPECT_EQ(model.formatLength(2, 3 * mm, false).toStdString(), "3mm");
    EXPECT_EQ(model.formatLength(2, 0.001 * mm, true).toStdString(), "0mm");
    EXPECT_EQ(model.formatLength(2, -0.5 * mm, true).toStdString(), "-0.5mm");
}

TEST(BoxTable, HeadersAndRoles) {
    BoxTableModel model;
    const char* const headers[] = {"Left", "Right", "Bottom", "Top", "Height", "Width"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString().toStdString(), headers[c]);
    EXPECT_FALSE(model.headerData(6, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    fillBoxTable(model, panel_records::labelled("pages", "media-only").get(), kAbsolute, kMm);
    EXPECT_FALSE(model.index(0, 1).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(model.index(0, 3).data(Qt::UserRole).toString().toStdString(), "Media Box");
}

// The outline maps the unit square onto the box from its left and bottom
// edges, also for a box stored with negative width and height.
TEST(BoxTable, PlacementCoversTheBox) {
    BoxTableModel model;
    fillBoxTable(model, panel_records::labelled("pages", "negative-size").get(), kAbsolute, kPt);
    ASSERT_EQ(model.rowCount(), 2);
    const struct {
        int row;
        double a, d, tx, ty;
    } cases[] = {{0, 600, 800, 0, 0}, {1, 400, 600, 100, 100}};
    for (const auto& c : cases) {
        const tsu::Matrix2D m = boxPlacement(*model.boxAt(c.row));
        EXPECT_EQ(m.a, c.a);
        EXPECT_EQ(m.b, 0);
        EXPECT_EQ(m.c, 0);
        EXPECT_EQ(m.d, c.d);
        EXPECT_EQ(m.tx, c.tx);
        EXPECT_EQ(m.ty, c.ty);
    }
}

// Every page under every reference and unit, refilled in one model with the
// tester watching; height and width never turn relative.
TEST(BoxTable, TesterOverEveryPageReferenceAndUnit) {
    BoxTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const auto& page : panel_records::every("pages"))
        for (int reference : {0, 2, 3, 4, 5, 6})
            for (int unit = 0; unit < 7; ++unit) {
                fillBoxTable(model, page.get(), reference, unit);
                BoxTableModel absolute;
                fillBoxTable(absolute, page.get(), kAbsolute, unit);
                ASSERT_EQ(model.rowCount(), absolute.rowCount());
                for (int r = 0; r < model.rowCount(); ++r)
                    for (int c : {int(BoxTableModel::kHeight), int(BoxTableModel::kWidth)})
                        EXPECT_EQ(model.index(r, c).data(), absolute.index(r, c).data());
            }
    fillBoxTable(model, nullptr, 0, 2);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace box_table_test

namespace box_table_test {

// Rows of ink (dark pixels) in the cell, top to bottom.
std::vector<bool> inkRows(QTableView& view, int row, int column) {
    const QRect cell = view.visualRect(view.model()->index(row, column));
    const QImage image = view.viewport()->grab(cell).toImage();
    std::vector<bool> rows(std::size_t(image.height()), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                rows[std::size_t(y)] = true;
    return rows;
}

// The left cell carries the box's name in its upper half and the value at
// the bottom; the other cells only the value at the bottom.
TEST(BoxTable, DelegateWritesTheNameAboveTheLeftValue) {
    QTableView view;
    auto* model = new BoxTableModel(&view);
    view.setModel(model);
    view.setItemDelegate(new TableBoxDelegate(&view));
    view.verticalHeader()->setDefaultSectionSize(44);
    view.resize(600, 200);
    fillBoxTable(*model, panel_records::labelled("pages", "media-only").get(), kAbsolute, kMm);
    const std::vector<bool> left = inkRows(view, 0, 0);
    const std::vector<bool> right = inkRows(view, 0, 1);
    ASSERT_GE(left.size(), 40u);
    const std::size_t h = left.size();
    auto inkIn = [](const std::vector<bool>& rows, std::size_t from, std::size_t to) {
        return std::find(rows.begin() + long(from), rows.begin() + long(to), true) !=
               rows.begin() + long(to);
    };
    EXPECT_TRUE(inkIn(left, 0, h * 2 / 5));
    EXPECT_TRUE(inkIn(left, h * 3 / 5, h));
    EXPECT_FALSE(inkIn(right, 0, h * 2 / 5));
    EXPECT_TRUE(inkIn(right, h * 3 / 5, h));
}

} // namespace box_table_test

namespace box_table_test {

// The rightmost column of ink in the upper two fifths of the cell (where
// the delegate writes the box's name), from the cell's left edge; -1 when
// there is none.
int nameInkRight(QTableView& view, int row) {
    const QRect cell = view.visualRect(view.model()->index(row, 0));
    const QImage image = view.viewport()->grab(cell).toImage();
    int right = -1;
    for (int y = 0; y < image.height() * 2 / 5; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                right = std::max(right, x);
    return right;
}

// The inspector's table sizes its columns to their contents: the left
// column must hold each box's bold name, not only its value. The name's
// ink reaches as far as in a column far wider than any name.
TEST(BoxTable, LeftColumnSizedToContentsHoldsTheBoxName) {
    QTableView view;
    setUpBoxTable(view);
    auto* model = qobject_cast<BoxTableModel*>(view.model());
    ASSERT_NE(model, nullptr);
    view.resize(900, 300);
    view.show();
    for (int unit : {kInches, kMm, kPt}) {
        SCOPED_TRACE(unit);
        QHeaderView* columns = view.horizontalHeader();
        columns->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        fillBoxTable(*model, panel_records::labelled("pages", "all-boxes").get(), kAbsolute, unit);
        QApplication::processEvents();
        ASSERT_EQ(model->rowCount(), 5);
        std::vector<int> sized;
        for (int r = 0; r < model->rowCount(); ++r)
            sized.push_back(nameInkRight(view, r));
        columns->setSectionResizeMode(0, QHeaderView::Interactive);
        columns->resizeSection(0, 400);
        QApplication::processEvents();
        for (int r = 0; r < model->rowCount(); ++r) {
            SCOPED_TRACE(model->boxAt(r)->name.toStdString());
            const int whole = nameInkRight(view, r);
            EXPECT_GT(whole, 20);
            EXPECT_EQ(sized[std::size_t(r)], whole) << "column " << view.columnWidth(0);
        }
    }
}

} // namespace box_table_test
