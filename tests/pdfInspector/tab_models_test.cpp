// The models of the inspector's overview, colour, font and image tabs over
// the records of tests/data/inspector/make_tab_records.py: their rows and
// texts, order, de-duplication and edge cases, each checked by Qt's model
// tester on every record, after clearing and after loading again.
#include "pdfInspector/ColourTableModel.h"
#include "pdfInspector/FontTableModel.h"
#include "pdfInspector/ImageTableModel.h"
#include "pdfInspector/OverviewModel.h"

#include "tab_records.h"

#include <QAbstractItemModelTester>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tab_models_test {

using tab_records::labelOf;

// Reads the display text of the given column in the index's row, whichever column the index itself
// points at. A column the model does not have gives an invalid sibling and so an empty string.
std::string text(const QModelIndex& index, int column = 0) {
    return index.sibling(index.row(), column).data().toString().toStdString();
}

// Every row of the tree, depth first, as "  " per level and describe(row).
std::vector<std::string> rows(const QAbstractItemModel& model,
                              const std::function<std::string(const QModelIndex&)>& describe,
                              const QModelIndex& parent = {}, int depth = 0) {
    std::vector<std::string> out;
    // rowCount is asked again on each pass, so rows that appear while a child is being walked are
    // still visited.
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        out.push_back(std::string(2 * depth, ' ') + describe(index));
        // The recursive call already indents for its own depth, so its lines are appended
        // unchanged: a row at depth 2 starts with four blanks, as the colours of a shading do in
        // kColourRows.
        for (const std::string& below : rows(model, describe, index, depth + 1))
            out.push_back(below);
    }
    return out;
}

// A model with Qt's model tester attached for its whole life. In Fatal mode a broken model rule
// ends the process through qFatal instead of being counted as a failed expectation, so a test that
// holds one of these checks the model even where it has no EXPECT.
template <class Model> struct Tested {
    Model model;
    // Must stay below the model: the tester is built on a finished model and, as members go in
    // reverse order, is destroyed before the model it points to.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// ---- overview -------------------------------------------------------------------------------

std::string overviewRow(const QModelIndex& index) {
    std::string out = text(index);
    // The type tells apart rows whose text is equal, such as the two Minion fonts. The cast gives
    // null for the other nodes, which keep their plain text; "No fonts detected" is expected
    // without a type too.
    if (auto* font = dynamic_cast<OverviewFontNode*>(OverviewModel::nodeOf(index)))
        out += " (" + font->type.str() + ")";
    return out;
}

TEST(OverviewModelTest, Trees) {
    struct Case {
        const char* analysis;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // One font row per name and type; images in natural order; an
        // image without resolution names none.
        {"overview",
         {"Colour Spaces", "  CMYK", "  RGB", "  Grey", "Fonts", "  Minion (Type1)",
          "  Minion (TrueType)", "  Arial (TrueType)", "Images", "  img1", "  img2. Grey. 72 DPI",
          "  img10. RGB. 300 DPI"}},
        {"bare",
         {"Colour Spaces", "  CMYK", "Fonts", "  No fonts detected", "Images",
          "  No images detected"}},
    };
    for (const Case& c : cases) {
        Tested<OverviewModel> t;
        t.model.resetStructure(tab_records::structure(c.analysis));
        EXPECT_EQ(rows(t.model, overviewRow), c.rows) << c.analysis;
        // Clearing must leave no top-level row, not even the three headings. Loading the same
        // record again must then give the same tree, which shows anything the model kept from the
        // first load.
        t.model.resetStructure(nullptr);
        EXPECT_EQ(t.model.rowCount(), 0);
        t.model.resetStructure(tab_records::structure(c.analysis));
        EXPECT_EQ(rows(t.model, overviewRow), c.rows) << c.analysis;
    }
}

TEST(OverviewModelTest, Decorations) {
    Tested<OverviewModel> t;
    t.model.resetStructure(tab_records::structure("bare"));
    // The first child of "Colour Spaces" and the first child of "Fonts"; in this record these are
    // CMYK and the placeholder "No fonts detected", so the placeholder is expected to carry an
    // image as well.
    for (const QModelIndex& index :
         {t.model.index(0, 0, t.model.index(0, 0)), t.model.index(0, 0, t.model.index(1, 0))})
        EXPECT_EQ(index.data(Qt::DecorationRole).value<QImage>().size(), QSize(18, 18))
            << text(index);
    EXPECT_FALSE(t.model.index(0, 0).data(Qt::DecorationRole).isValid()) << "a list has no image";
}

// ---- colours --------------------------------------------------------------------------------

std::string colourRow(const QModelIndex& index) {
    // The node's kind decides how a row is described: as<AnalysisColour>() is reached only for
    // colour nodes. A colour prints the label of its record, or its displayed text when the label
    // is empty.
    ColourTableNode* node = ColourTableModel::nodeOf(index);
    switch (node->kind()) {
    case ColourTableNode::Colour:
        return "colour " + (labelOf(node->as<AnalysisColour>()).empty()
                                ? text(index)
                                : labelOf(node->as<AnalysisColour>()));
    default:
        // Both columns are printed, even when the description is empty, which is why the expected
        // row for a colour space ends in a separator and a blank, as in "CMYK | ".
        return text(index) + " | " + text(index, 1);
    }
}

// Shading numbers run on across the colour spaces: CMYK holds 1 and 2, so RGB continues with 3. A
// pattern made from a shading names it by that number, so a change in the numbering also changes
// the row of Pattern #3.
const std::vector<std::string> kColourRows = {
    "CMYK | ",
    "  Shading #1 | Axial",
    "    colour 0c 0m 0y 0k",
    "    colour 0c 0m 0y 100k",
    "  Shading #2 | Axial",
    "  colour cmyk-1",
    "  colour cmyk-2",
    "RGB | ",
    "  Shading #3 | Radial",
    "    colour 100r 100g 100b",
    "    colour 0r 0g 0b",
    "  colour rgb-1",
    "Pattern | ",
    "  Pattern #1 | Coloured",
    "  Pattern #2 | Uncoloured",
    "  Pattern #3 | (Shading #1)",
};

TEST(ColourTableModelTest, Tree) {
    Tested<ColourTableModel> t;
    t.model.resetStructure(tab_records::structure("colours"));
    EXPECT_EQ(rows(t.model, colourRow), kColourRows);
    EXPECT_EQ(t.model.headerData(0, Qt::Horizontal).toString(), "Colour Space / Colour");
    EXPECT_EQ(t.model.headerData(1, Qt::Horizontal).toString(), "Description");
    t.model.resetStructure(nullptr);
    EXPECT_EQ(t.model.rowCount(), 0);
    // The count has to fall back to 0 with the structure; if it ran on, the second load would
    // start at Shading #4 and differ from kColourRows.
    EXPECT_EQ(t.model.shadingCount(), 0);
    t.model.resetStructure(tab_records::structure("colours"));
    EXPECT_EQ(rows(t.model, colourRow), kColourRows);
}

// The shadings' numbers do not depend on which colour space is opened
// first: here the second one's rows are asked for before the first's.
TEST(ColourTableModelTest, ShadingNumbersWhateverIsOpenedFirst) {
    Tested<ColourTableModel> t;
    t.model.resetStructure(tab_records::structure("colours"));
    const QModelIndex rgb = t.model.index(1, 0);
    // Stops the test if row 1 is another colour space, since the shading numbers below would then
    // be checked against the wrong parent.
    ASSERT_EQ(text(rgb), "RGB");
    EXPECT_EQ(text(t.model.index(0, 0, rgb)), "Shading #3");
    const QModelIndex cmyk = t.model.index(0, 0);
    EXPECT_EQ(text(t.model.index(0, 0, cmyk)), "Shading #1");
    EXPECT_EQ(text(t.model.index(1, 0, cmyk)), "Shading #2");
    EXPECT_EQ(t.model.shadingCount(), 3) << "the unlisted Lab shading takes no number";
}

TEST(ColourTableModelTest, EveryRecord) {
    for (const std::string& label : tab_records::labels()) {
        Tested<ColourTableModel> t;
        t.model.resetStructure(tab_records::structure(label));
        // No expected rows are written down for these records. The first walk is kept as strings,
        // which outlive the reset, and serves as the expectation for the walk after reloading.
        const auto first = rows(t.model, colourRow);
        t.model.resetStructure(nullptr);
        t.model.resetStructure(tab_records::structure(label));
        EXPECT_EQ(rows(t.model, colourRow), first) << label;
    }
}

// ---- fonts ----------------------------------------------------------------------------------

std::string fontRow(const QModelIndex& index) {
    FontTable::Node* node = FontTableModel::nodeOf(index);
    // Size rows have one text and, if they have a colour, its label in brackets; clipping and
    // invisible rows are expected without one. Font rows fall through to the three columns name,
    // embedding and type.
    if (auto* size = dynamic_cast<FontTable::SizeNode*>(node)) {
        std::string out = text(index);
        if (!size->colour.empty())
            out += " [" + labelOf(size->colour) + "]";
        return out;
    }
    return text(index) + " | " + text(index, 1) + " | " + text(index, 2);
}

TEST(FontTableModelTest, Tree) {
    Tested<FontTableModel> t;
    t.model.setStructure(tab_records::structure("fonts"));
    // Sizes rise by value, so 8 and 9.5 come before 12, which as text would come first. Names are
    // ordered with case counting: "minion" follows "Zapf" because small letters come after
    // capitals. The two fonts called Same stay separate rows, as their types differ.
    const std::vector<std::string> expected = {
        "Arial | Embedded Subset | TrueType",
        "  8 pts [black]",
        "  9.5 pts [black]",
        "  12 pts [black]",
        "  12 pts [red]",
        "  12 pts [blue]",
        "Same | Not Embedded | TrueType",
        "  11 pts [black]",
        "Same | Not Embedded | Type 1",
        "  11 pts [black]",
        "Zapf | Embedded | Type 1",
        "  10 pts [black]",
        "  10 pts, stroked [red]",
        "  10 pts, clipping path",
        "  10 pts, invisible",
        "  14 pts [red]",
        "  14 pts, clipping path",
        "  14 pts [black]",
        "  14 pts, stroked [blue]",
        "minion | Not Embedded | Type 1",
        "  9.5 pts [black]",
    };
    EXPECT_EQ(rows(t.model, fontRow), expected);
    const std::vector<std::string> headers = {"Printer Font", "Embedding", "Type"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.model.headerData(i, Qt::Horizontal).toString().toStdString(), headers[i]);

    // Clipping rows show the clipped-text image, invisible rows none.
    const QModelIndex zapf = t.model.index(3, 0);
    // Rows 0, 2 and 3 of Zapf are the black 10 pts, the clipping path and the invisible text. The
    // first two checks prove only that there is an image, not which one; the last wants no
    // decoration value at all.
    EXPECT_FALSE(t.model.index(0, 0, zapf).data(Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_FALSE(t.model.index(2, 0, zapf).data(Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_FALSE(t.model.index(3, 0, zapf).data(Qt::DecorationRole).isValid());

    t.model.setStructure(nullptr);
    EXPECT_EQ(t.model.rowCount(), 0);
    t.model.setStructure(tab_records::structure("fonts"));
    EXPECT_EQ(rows(t.model, fontRow), expected);
}

// Equal names and equal sizes keep the order of the page items, however
// many there are.
TEST(FontTableModelTest, EqualKeysKeepItemOrder) {
    Tested<FontTableModel> t;
    t.model.setStructure(tab_records::structure("ties"));
    // 24 fonts with equal names, then "Sized". An unstable sort can leave a handful of equal
    // entries in order by chance, which is much less likely with this many.
    ASSERT_EQ(t.model.rowCount(), 25);
    for (int i = 0; i < 24; ++i) {
        auto* font =
            dynamic_cast<FontTable::FontNode*>(FontTableModel::nodeOf(t.model.index(i, 0)));
        ASSERT_TRUE(font);
        char type[8];
        // The types run backwards, T23 in row 0 down to T00 in row 23, so a sort that broke ties
        // by type would put T00 first and fail here.
        std::snprintf(type, sizeof type, "T%02d", 23 - i);
        EXPECT_EQ(font->type.str(), type) << "row " << i;
    }
    const QModelIndex sized = t.model.index(24, 0);
    ASSERT_EQ(text(sized), "Sized");
    ASSERT_EQ(t.model.rowCount(sized), 24);
    for (int i = 0; i < 24; ++i) {
        auto* size =
            dynamic_cast<FontTable::SizeNode*>(FontTableModel::nodeOf(t.model.index(i, 0, sized)));
        ASSERT_TRUE(size);
        char colour[8];
        // 7 and 24 have no common factor, so each label from c00 to c23 occurs once, in the order
        // 0, 7, 14, 21, 4 and so on. Sorting the tied sizes by colour, up or down, would not give
        // this order.
        std::snprintf(colour, sizeof colour, "c%02d", (i * 7) % 24);
        EXPECT_EQ(labelOf(size->colour), colour) << "size row " << i;
    }
}

TEST(FontTableModelTest, SizeTexts) {
    struct Case {
        int kind;
        double size;
        const char* text;
    };
    // Sizes are rounded to one decimal and a trailing zero is dropped: 9.54 gives 9.5, and 9.96
    // rounds to 10.0 and shows as 10. 7.25 is exact in binary, hence a true tie, and is expected
    // to go to the even digit, 7.2.
    const Case cases[] = {
        {FontTable::Filled, 12, "12 pts"},
        {FontTable::Filled, 9.5, "9.5 pts"},
        {FontTable::Filled, 9.54, "9.5 pts"},
        {FontTable::Filled, 9.96, "10 pts"},
        {FontTable::Filled, 0, "0 pts"},
        {FontTable::Stroked, 8, "8 pts, stroked"},
        {FontTable::Invisible, 7.25, "7.2 pts, invisible"},
        {FontTable::ClippingPath, 100, "100 pts, clipping path"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontTable::sizeRowText(c.kind, c.size).toStdString(), c.text) << c.size;
}

// ---- images ---------------------------------------------------------------------------------

std::string imageRow(const QAbstractItemModel& model, int row) {
    std::string out;
    for (int c = 0; c < 5; ++c)
        out += (c ? " | " : "") + model.index(row, c).data().toString().toStdString();
    return out;
}

TEST(ImageTableModelTest, RowsAndSorting) {
    Tested<ImageTableModel> t;
    ImageTableSortFilterProxyModel proxy;
    proxy.setSourceModel(&t.model);
    proxy.setDynamicSortFilter(true);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    QAbstractItemModelTester proxyTester(&proxy,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Loaded only after the proxy and its tester are attached, so the proxy has to follow the
    // change of its source while being checked.
    t.model.setStructure(tab_records::structure("images"));

    const std::vector<std::string> source = {
        "photo (x3) | 150 | 240% | JPEG | RGB",
        "#10 | 72 | - | - | RGB Indexed",
        "#2 | 96 | - | - | Grey",
        "deep | 600 | - | ZIP | Grey",
        "mask | 1200 | - | - | Grey",
        "no-resolution | \u2013 | - | - | RGB",
        "skewed | 50 | - | - | RGB",
        "uncounted | 10 | - | - | RGB",
        "negative | 20 | - | - | RGB",
        "no-space | 30 | - | - | ",
        "identity | 40 | - | - | RGB",
        "zeta | 72 | - | - | RGB",
        "alpha | 72 | - | - | RGB",
    };
    // Has to be an ASSERT: the loop below indexes the expected rows by the model's row count and
    // would read past their end if the model had more.
    ASSERT_EQ(t.model.rowCount(), static_cast<int>(source.size()));
    for (int r = 0; r < t.model.rowCount(); ++r)
        EXPECT_EQ(imageRow(t.model, r), source[r]);
    const std::vector<std::string> headers = {"Image", "DPI", "Weight", "Comp", "Colour Space"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.model.headerData(i, Qt::Horizontal).toString().toStdString(), headers[i]);

    // Reads one column in the proxy's order and adds the image's name to each value, so that rows
    // with equal values can be told apart, as in "72/alpha" and "72/zeta".
    auto column = [&](int c) {
        std::vector<std::string> out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out.push_back(proxy.index(r, c).data().toString().toStdString() + "/" +
                          proxy.index(r, 0).data().toString().toStdString());
        return out;
    };
    proxy.sort(0, Qt::AscendingOrder);
    // Numbers inside names compare by value: #2 comes before #10, which plain text order would
    // reverse.
    const std::vector<std::string> byName = {"#2/#2",
                                             "#10/#10",
                                             "alpha/alpha",
                                             "deep/deep",
                                             "identity/identity",
                                             "mask/mask",
                                             "negative/negative",
                                             "no-resolution/no-resolution",
                                             "no-space/no-space",
                                             "photo (x3)/photo (x3)",
                                             "skewed/skewed",
                                             "uncounted/uncounted",
                                             "zeta/zeta"};
    EXPECT_EQ(column(0), byName);
    // Resolutions by value, an absent one after every number.
    proxy.sort(1, Qt::AscendingOrder);
    // Only the ends are checked, so the order of the three images at 72 DPI does not matter.
    // Compared as text, 1200 would come before 600; by value it is the largest and sits just ahead
    // of the absent resolution.
    const auto dpi = column(1);
    EXPECT_EQ(dpi.front(), "10/uncounted");
    EXPECT_EQ(dpi[dpi.size() - 2], "1200/mask");
    EXPECT_EQ(dpi.back(), "\u2013/no-resolution");
    proxy.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(column(1).front(), "\u2013/no-resolution");

    ImageTableRow row;
    // rowAt takes a row of the source model, so row 0 is still photo although the proxy is sorted
    // otherwise. With 13 rows the last valid one is 12; 13 and -1 lie just outside on either side
    // and must be refused.
    EXPECT_TRUE(t.model.rowAt(0, row));
    EXPECT_EQ(labelOf(row.item), "photo");
    EXPECT_FALSE(t.model.rowAt(13, row));
    EXPECT_FALSE(t.model.rowAt(-1, row));

    t.model.setStructure(nullptr);
    EXPECT_EQ(proxy.rowCount(), 0);
    t.model.setStructure(tab_records::structure("images"));
    EXPECT_EQ(t.model.rowCount(), static_cast<int>(source.size()));
}

// ---- every model on every record ----------------------------------------------------------

TEST(TabModelsTest, TesterOnEveryRecord) {
    // These four models live through all the records, so anything left over from one record meets
    // the next. There is no EXPECT here: a failure shows as the testers' fatal abort.
    Tested<OverviewModel> overview;
    Tested<ColourTableModel> colours;
    Tested<FontTableModel> fonts;
    Tested<ImageTableModel> images;
    for (const std::string& label : tab_records::labels()) {
        for (int pass = 0; pass < 2; ++pass) {
            const auto structure = tab_records::structure(label);
            overview.model.resetStructure(structure);
            colours.model.resetStructure(structure);
            fonts.model.setStructure(structure);
            images.model.setStructure(structure);
            // Walk every row so lazily made rows are made under the tester.
            rows(colours.model, [](const QModelIndex& i) { return text(i); });
            overview.model.resetStructure(nullptr);
            colours.model.resetStructure(nullptr);
            fonts.model.setStructure(nullptr);
            images.model.setStructure(nullptr);
        }
    }
}

// Structures without lists, with lists of another type, or empty.
TEST(TabModelsTest, DamagedStructures) {
    // Three records, as the adjacent literals of the last one join into a single string. Its text
    // size 1e999 is beyond the range of a double, its only resolution is negative, and its second
    // colour space has no fields.
    const char* const records[] = {
        "{}",
        R"({"colourspaces":3,"pageItems":"x","fonts":[1,2],"colours":[true]})",
        R"({"colourspaces":[{"family":"DeviceRGB","used":true},{}],)"
        R"("pageItems":[{"type":"txt","font":0,"textSize":1e999},{"type":"img","dpi":[-5]}],)"
        R"("fonts":[{"printerName":"X","type":"Type1"}],"shadings":[{"colourspace":0}]})",
    };
    for (const char* json : records) {
        auto structure = std::make_shared<umessage>();
        std::istringstream in(json);
        // The damage lies in the shape of the data, not in the JSON syntax: each text has to
        // parse, or the models would not be put to the test.
        ASSERT_TRUE(structure->read(in)) << json;
        Tested<OverviewModel> overview;
        Tested<ColourTableModel> colours;
        Tested<FontTableModel> fonts;
        Tested<ImageTableModel> images;
        overview.model.resetStructure(structure);
        colours.model.resetStructure(structure);
        fonts.model.setStructure(structure);
        images.model.setStructure(structure);
        // The texts are thrown away; the walks only make the models produce every row and its text
        // from the damaged data.
        rows(colours.model, [](const QModelIndex& i) { return text(i); });
        rows(overview.model, [](const QModelIndex& i) { return text(i); });
        rows(fonts.model, [](const QModelIndex& i) { return text(i); });
    }
}

} // namespace tab_models_test
