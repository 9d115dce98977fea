// The destination list model over tickets of one and of two groups: names,
// size texts with floats and bleeds, group header rows, the Active and
// Exported boxes (Alt through the key seam), the size texts of the size
// choices and splitting wide text.
#include "editor_fixture.h"

#include "ticketEditor/DestinationModelQt.h"
#include "ticketHandling/Destination.h"
#include "utils/string/TextHelpers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <cstdio>
#include <cstring>

using namespace editortest;

namespace {

// Counts the model tester's complaints (logged in the category "qt.modeltest").
int& modelTestFailures() {
    // The Qt message handler is a plain function without captures, so the count it shares with the
    // fixture has to live in static storage.
    static int count = 0;
    return count;
}

void countModelTestFailures(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    // The category can be null, and strcmp must not see that.
    if (context.category != nullptr && std::strcmp(context.category, "qt.modeltest") == 0) {
        ++modelTestFailures();
        // Reported at once, so the complaint appears next to the step that caused it; the count
        // serves the final check in TearDown.
        ADD_FAILURE() << message.toStdString();
    } else if (type != QtDebugMsg) {
        // Installing a handler replaces Qt's own output, so other messages are passed on to stderr
        // here. Debug messages are dropped.
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Builds one destination object as JSON. Width and depth are in points, the bleeds in millimetres
// and converted here. The names text is pasted in as it stands after the style, so it must be
// empty or start with a comma.
std::string destination(const char* id, const char* style, const char* names, double width,
                        double depth, std::array<double, 4> bleed) {
    std::string json = std::string(R"({"identifier":")") + id + R"(","style":")" + style + "\"" +
                       names + ",\"width\":" + jsonNumber(width) +
                       ",\"depth\":" + jsonNumber(depth);
    // Four zeros leave the bleed key out altogether, so {} and {0, 0, 0, 0} give the same ticket.
    if (bleed != std::array<double, 4>{})
        json += ",\"bleed\":[" + jsonNumber(mm(bleed[0])) + "," + jsonNumber(mm(bleed[1])) + "," +
                jsonNumber(mm(bleed[2])) + "," + jsonNumber(mm(bleed[3])) + "]";
    return json + "}";
}

// The leading comma is needed: destination() puts this directly behind the style value.
const char* const kHarbour = R"(,"publisher":"HRB","publication":"HLV")";
const char* const kNordtor = R"(,"publisher":"NTV")";

} // namespace

class DestinationListTest : public PageTest {
  protected:
    QString text(int row, int column) const {
        return list->data(list->index(row, column), Qt::DisplayRole).toString();
    }
    QVariant check(int row, int column) const {
        return list->data(list->index(row, column), Qt::CheckStateRole);
    }
    // Call after load(), so that the list is built over the ticket's groups. The handler and the
    // zeroed count come first because the tester already checks the model in its constructor, and
    // in Warning mode its findings arrive only as log messages.
    void makeList() {
        qInstallMessageHandler(countModelTestFailures);
        modelTestFailures() = 0;
        list = std::make_unique<DestinationModelQt>(nullptr, &model, QFont());
        tester = std::make_unique<QAbstractItemModelTester>(
            list.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    // The Alt query goes first, since a test's lambda may refer to a local that no longer exists.
    // The tester is destroyed before the list it watches, and the handler stays installed until
    // both are gone, so that late complaints are still counted.
    void TearDown() override {
        DestinationModelQt::setAltKeyQuery(nullptr);
        tester.reset();
        list.reset();
        qInstallMessageHandler(nullptr);
        EXPECT_EQ(modelTestFailures(), 0);
        PageTest::TearDown();
    }

    std::unique_ptr<DestinationModelQt> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(DestinationListTest, OneGroupShowsNamesSizesFloatsAndBleeds) {
    // The bleeds stand in the order left, top, right, bottom. Row b is 20 pt wider than the
    // narrowest, which shows as a float of half that, 10 pt; the float takes the place of its 3/4
    // width bleed. Row c has bleed only at top and bottom, so its width text has none.
    load(ticketJson({destination("a", "process", kHarbour, 200, 300, {3, 3, 3, 3}),
                     destination("b", "process", kNordtor, 220, 300, {3, 3, 4, 5}),
                     destination("c", "process", "", 200, 300, {0, 3, 0, 5})}));
    makeList();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->columnCount(), 6);
    // 200 pt = 70.56 mm, 300 pt = 105.83 mm, the 10 pt float = 3.53 mm.
    const struct {
        const char *name, *height, *width;
    } rows[] = {
        {"   Harbour Living, Harbour Media", "105.83mm + 3mm bleed", "70.56mm + 3mm bleed"},
        {"   Nordtor Verlag", "105.83mm + 3mm/5mm bleed", "70.56mm with 3.53mm float"},
        {"   Unspecified", "105.83mm + 3mm/5mm bleed", "70.56mm"},
    };
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(text(row, DestinationModelQt::kDestination).toStdString(), rows[row].name);
        EXPECT_EQ(text(row, DestinationModelQt::kHeight).toStdString(), rows[row].height);
        EXPECT_EQ(text(row, DestinationModelQt::kWidth).toStdString(), rows[row].width);
        EXPECT_EQ(text(row, DestinationModelQt::kGroup), "1");
        EXPECT_FALSE(check(row, DestinationModelQt::kActive).isValid()); // no box without groups
        EXPECT_EQ(check(row, DestinationModelQt::kExported), Qt::Unchecked);
        EXPECT_FALSE(list->data(list->index(row, 1), Qt::ToolTipRole).isValid());
    }
    EXPECT_EQ(list->headerData(1, Qt::Horizontal), "Destination");
    // 0x88 is Qt::AlignJustify (0x08) with Qt::AlignVCenter (0x80).
    EXPECT_EQ(list->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole), 0x88);
    // Six columns are numbered 0 to 5, so 6 is the first one past the end.
    EXPECT_FALSE(list->headerData(6, Qt::Horizontal).isValid());
    EXPECT_FALSE(list->headerData(0, Qt::Vertical).isValid());
    // 49 is selectable (1), user checkable (16) and enabled (32); the height column below lacks
    // the 16 and gives 33.
    EXPECT_EQ(int(list->flags(list->index(0, 5))), 49);
    EXPECT_EQ(int(list->flags(list->index(0, 2))), 33);
}

TEST_F(DestinationListTest, TwoGroupsHaveHeaderRowsAndOneActiveGroup) {
    // Styles make the groups: [a, c] and [b, d]; d's depth 0 empties group 2's heights.
    load(ticketJson({destination("a", "process", kHarbour, 200, 300, {}),
                     destination("b", "mono", kNordtor, 200, 300, {}),
                     destination("c", "process", "", 200, 300, {}),
                     destination("d", "mono", kHarbour, 200, 0, {})}));
    makeList();
    // Four destinations and two headers: row 0 is the header of group 1, 1 is a, 2 is c, 3 is the
    // header of group 2, 4 is b and 5 is d.
    ASSERT_EQ(list->rowCount(), 6);
    EXPECT_EQ(text(0, 1), "GROUP 1");
    EXPECT_EQ(text(3, 1), "GROUP 2");
    EXPECT_TRUE(list->data(list->index(0, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(text(0, 2), "");
    EXPECT_FALSE(check(0, DestinationModelQt::kExported).isValid());
    EXPECT_EQ(text(1, 1), "   Harbour Living, Harbour Media");
    EXPECT_EQ(text(2, 1), "   Unspecified");
    EXPECT_EQ(text(4, 1), "   Nordtor Verlag");
    EXPECT_EQ(text(4, 4), "2");
    EXPECT_EQ(text(1, 2), "105.83mm");
    EXPECT_EQ(text(4, 2), ""); // the group's smallest depth is 0
    EXPECT_EQ(text(4, 3), "70.56mm");
    EXPECT_EQ(check(0, 0), Qt::Checked);
    EXPECT_EQ(check(3, 0), Qt::Unchecked);

    QSignalSpy resets(list.get(), &QAbstractItemModel::modelReset);
    EXPECT_TRUE(list->setData(list->index(3, 0), Qt::Checked, Qt::CheckStateRole));
    // currentGroup() counts from 0 while the texts count from 1, so the row "GROUP 2" selects
    // index 1.
    EXPECT_EQ(model.currentGroup(), 1);
    EXPECT_EQ(check(3, 0), Qt::Checked);
    EXPECT_EQ(check(0, 0), Qt::Unchecked);
    EXPECT_EQ(resets.count(), 1);
    // Unticking the active group changes nothing; ticking a destination row of group 1 picks it.
    EXPECT_TRUE(list->setData(list->index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.currentGroup(), 1);
    EXPECT_TRUE(list->setData(list->index(2, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.currentGroup(), 0);
    // Three calls but two resets: the unticking did not change the group and so did not reset the
    // list.
    EXPECT_EQ(resets.count(), 2);
    // Other roles and columns change nothing and still answer true.
    EXPECT_TRUE(list->setData(list->index(4, 0), Qt::Checked, Qt::EditRole));
    EXPECT_TRUE(list->setData(list->index(4, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.currentGroup(), 0);
    EXPECT_EQ(resets.count(), 2);
}

TEST_F(DestinationListTest, ExportedBoxesOneRowOrEveryRowWithAlt) {
    // The spy stores signal arguments as QVariant, which needs the pointer type registered with
    // the meta-object system.
    qRegisterMetaType<std::shared_ptr<BDestination>>();
    load(ticketJson({destination("a", "process", kHarbour, 200, 300, {}),
                     destination("b", "mono", kNordtor, 200, 300, {}),
                     destination("c", "process", "", 200, 300, {})}));
    makeList();
    QSignalSpy toggled(list.get(), &DestinationModelQt::exportedFlagToggled);
    QSignalSpy changed(list.get(), &QAbstractItemModel::dataChanged);
    bool alt = false;
    // The lambda holds alt by reference, so flipping the variable later is enough to press or
    // release the key.
    DestinationModelQt::setAltKeyQuery([&alt] { return alt; });

    // The styles give the groups [a, c] and [b], so the rows are header, a, c, header, b, and row
    // 2 is c.
    EXPECT_TRUE(list->setData(list->index(2, 5), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].value<std::shared_ptr<BDestination>>()->firstString("identifier"), "c");
    ASSERT_EQ(changed.count(), 1);
    // The change is announced for the whole row, from column 0 to column 5, not just for the box.
    EXPECT_EQ(changed[0][0].toModelIndex(), list->index(2, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), list->index(2, 5));
    EXPECT_EQ(check(2, 5), Qt::Checked);
    EXPECT_EQ(check(1, 5), Qt::Unchecked);
    EXPECT_TRUE(model.findDestination("c")->isExported());

    // Alt: every destination row, header rows left alone, each changed row reported.
    alt = true;
    toggled.clear();
    changed.clear();
    EXPECT_TRUE(list->setData(list->index(1, 5), Qt::Checked, Qt::CheckStateRole));
    // Destination c was already exported by the first step, yet it is signalled again: the count
    // is 3 and row 2 is among the changed rows. Rows 0 and 3 are headers and are missing.
    EXPECT_EQ(toggled.count(), 3);
    std::vector<int> rows;
    for (const auto& args : changed)
        rows.push_back(args[0].toModelIndex().row());
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 4}));
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_TRUE(model.findDestination(id)->isExported()) << id;
        // c has now been set twice; its message must still hold one "exported" value and not a
        // second one appended.
        uint64_t count = 0;
        EXPECT_TRUE(model.findDestination(id)->message()->value_count("exported", count));
        EXPECT_EQ(count, 1u);
    }
    // A header row shows no Exported box itself, but with Alt held a change there still reaches
    // every destination.
    EXPECT_TRUE(list->setData(list->index(0, 5), Qt::Unchecked, Qt::CheckStateRole));
    for (const char* id : {"a", "b", "c"})
        EXPECT_FALSE(model.findDestination(id)->isExported()) << id;
}

// A fixed size shows its value, otherwise a limit shows as "Up to", otherwise the text is "Any".
// Equal bleeds are given once, different ones as a pair, and a zero is written out when its
// partner is not zero, as in 0mm/5mm.
TEST_F(DestinationListTest, SizeTextsOfChoices) {
    const struct {
        bool fixed;
        double value, bleedA, bleedB;
        bool hasLimit;
        double limit;
        const char* text;
    } cases[] = {
        {true, mm(210), 0, 0, false, 0, "210mm"},
        {false, 0, 0, 0, true, mm(300), "Up to 300mm"},
        {false, 0, 0, 0, false, 0, "Any"},
        {true, mm(210), mm(3), mm(3), false, 0, "210mm + 3mm bleed"},
        {false, 0, mm(3), mm(5), false, 0, "Any + 3mm/5mm bleed"},
        {false, 0, 0, mm(5), true, mm(100), "Up to 100mm + 0mm/5mm bleed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            sizeLimitText(c.fixed, c.value, c.bleedA, c.bleedB, c.hasLimit, c.limit).toStdString(),
            c.text);
    // The list's size text: nothing for 0 or less, a float before any bleed.
    EXPECT_EQ(sizeText(0, 0, mm(3), mm(3)), "");
    EXPECT_EQ(sizeText(-5, 0, 0, 0), "");
    EXPECT_EQ(sizeText(mm(210), 10, mm(3), mm(5)).toStdString(), "210mm with 3.53mm float");
    // A float of 0.001 pt is about 0.0004 mm and counts as none, so the bleed text comes back;
    // with the 10 pt float above it was left out.
    EXPECT_EQ(sizeText(mm(210), 0.001, mm(3), mm(3)).toStdString(), "210mm + 3mm bleed");
}

// Leading, trailing and doubled separators yield no empty words, so text made of separators alone
// gives an empty list. U+3001, the ideographic comma, separates like the plain comma.
TEST(SplitWordsTest, DropsEmptyRuns) {
    const struct {
        std::u16string text;
        std::vector<std::u16string> words;
    } cases[] = {
        {u",ab,,cd,", {u"ab", u"cd"}},
        {u"ab\u3001cd", {u"ab", u"cd"}},
        {u"", {}},
        {u",,\u3001", {}},
        {u"one", {u"one"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitWords(c.text, is_list_separator), c.words);
}
