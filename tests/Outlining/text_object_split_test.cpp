// Text objects split where text that goes meets text that stays, and text
// taken out of a content: the text that stays keeps its position, font and
// text state, and the tracker ends as it began.
#include "Gfx/FMContentStreamReader.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFObject.h"
#include "Outlining/TextObjectSplit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

void Read(const std::string& inContent, FM::PDFCommandStream& outCommands) {
    FM::ContentStreamReader reader(std::vector<std::string_view>{inContent});
    FM::readCommandStream(reader, nullptr, outCommands);
}

std::string Text(FM::PDFCommandStream& inCommands) {
    std::ostringstream out;
    FM::writeCommandStream(out, inCommands);
    std::string text = out.str();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The first string a text-showing command shows.
std::string ShownString(FM::PDFCommandStream::iterator& ioCommand) {
    for (const auto& operand : ioCommand.GetOperands()) {
        if (const FM::PDFString* text = operand->AsString())
            return text->Decode();
        if (const FM::PDFArray* array = operand->AsArray())
            for (const auto& item : array->GetItems())
                if (const FM::PDFString* inner = item->AsString())
                    return inner->Decode();
    }
    return {};
}

// The text that goes: strings starting with "x".
bool GoesByString(FM::GraphicState&, FM::PDFCommandStream::iterator& ioCommand) {
    return ShownString(ioCommand).rfind('x', 0) == 0;
}

// Where each text-showing command draws: the text matrix after the command
// moved to its line (' and " first move to the next line), the font name
// and size, and the line matrix.
struct Placement {
    std::string shown;
    tsu::Matrix2D textMatrix;
    tsu::Matrix2D lineMatrix;
    std::string font;
    double size = 0;
};

std::vector<Placement> Placements(FM::PDFCommandStream& inCommands) {
    std::vector<Placement> placements;
    FM::GraphicState tracker;
    for (auto it = inCommands.begin(); it != inCommands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (IsTextShowingOperator(op)) {
            Placement place{ShownString(it), tracker.textMatrix, tracker.textLineMatrix,
                            tracker.topState().fontName, tracker.topState().fontSize};
            if (op == "'" || op == "\"") {
                place.lineMatrix = tsu::Matrix2D(1, 0, 0, 1, 0, -tracker.topState().leading)
                                       .multiply(tracker.textLineMatrix);
                place.textMatrix = place.lineMatrix;
            }
            placements.push_back(place);
        }
        tracker.update(it);
    }
    return placements;
}

class Collecting : public TextRemover {
  public:
    bool Decide(FM::GraphicState& ioTracker, FM::PDFCommandStream::iterator& ioCommand) override {
        return GoesByString(ioTracker, ioCommand);
    }
    // Marks the place of each command that went, and of each ET of a text
    // object that went.
    void Replace(FM::GraphicState& ioTracker, FM::PDFCommandStream::iterator& ioCommand,
                 FM::PDFCommandStream& ioOut) override {
        ioOut.AddCommandWithObject("MP", FM::PDFName::New(ShownString(ioCommand)));
        replacedAt.push_back(ioTracker.textMatrix);
    }
    void EndTextObject(FM::GraphicState&, FM::PDFCommandStream& ioOut) override {
        ioOut.AddCommandWithObject("MP", FM::PDFName::New("end"));
    }
    std::vector<tsu::Matrix2D> replacedAt;
};

} // namespace

TEST(TextObjectSplit, AnalysisFlagsTextObjectsAndSplitsWhereDecisionsChange) {
    FM::PDFCommandStream commands;
    Read("(o) Tj BT /F1 9 Tf (a) Tj (xb) Tj (xc) Tj (d) Tj ET BT /F2 9 Tf (xe) Tj ET BT ET",
         commands);
    FM::GraphicState tracker;
    TextObjectFlags flags;
    std::vector<size_t> splits;
    std::set<std::string> keep{"stale"};
    EXPECT_TRUE(AnalyseTextObjects(commands, tracker, flags, splits, GoesByString, keep));
    // The Tj before any BT is neither asked about nor flagged.
    EXPECT_EQ(flags, (TextObjectFlags{{false, true, true, false}, {true}, {}}));
    EXPECT_EQ(splits, (std::vector<size_t>{4, 6}));
    EXPECT_EQ(keep, (std::set<std::string>{"F1"}));

    Read("BT /F1 9 Tf (a) Tj ET", commands);
    EXPECT_FALSE(AnalyseTextObjects(commands, tracker, flags, splits, GoesByString, keep));
    EXPECT_TRUE(splits.empty());
}

// After the split, every text-showing command draws where it drew before,
// with the same font, and positioning after a split still acts on the line
// matrix it had before.
TEST(TextObjectSplit, TextKeepsItsPlaceFontAndLineMatrix) {
    const char* const contents[] = {
        "BT /F1 12 Tf 10 20 Td 14 TL (a) Tj (xb) Tj T* (c) Tj ET",
        "BT /F1 12 Tf 2 0 0 2 50 60 Tm (xa) Tj 0 -14 Td (b) Tj (xc) Tj 5 5 TD (xd) Tj ET",
        "BT /F1 12 Tf 15 TL 0 700 Td (a) Tj (xb) ' (c) ' 1 2 (xd) \" (e) Tj ET",
        "BT /F1 10 Tf [(a) -500 (b)] TJ [(xc) 250 (d)] TJ T* [(e)] TJ ET",
        "q BT /F1 10 Tf (a) Tj ET Q BT 0 0 Td (b) Tj /F2 8 Tf (xc) Tj (d) Tj ET",
        "BT (a) Tj (xb) Tj ET",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        FM::PDFCommandStream commands;
        Read(content, commands);
        const std::vector<Placement> before = Placements(commands);
        FM::GraphicState tracker;
        TextObjectFlags flags;
        std::vector<size_t> splits;
        std::set<std::string> keep;
        ASSERT_TRUE(AnalyseTextObjects(commands, tracker, flags, splits, GoesByString, keep));
        ASSERT_FALSE(splits.empty());
        SplitTextObjects(commands, tracker, splits);
        const std::vector<Placement> after = Placements(commands);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(before[i].shown);
            EXPECT_EQ(after[i].textMatrix, before[i].textMatrix);
            EXPECT_EQ(after[i].font, before[i].font);
            EXPECT_EQ(after[i].size, before[i].size);
        }
        // Each text object now holds only text that goes or only text that
        // stays.
        ASSERT_TRUE(AnalyseTextObjects(commands, tracker, flags, splits, GoesByString, keep));
        EXPECT_TRUE(splits.empty());
        // No font is set where none was.
        EXPECT_EQ(Text(commands).find("/ "), std::string::npos) << Text(commands);
    }
}

TEST(TextObjectSplit, SplitWritesEndBeginFontAndMatrix) {
    FM::PDFCommandStream commands;
    Read("BT /F1 12 Tf 10 20 Td 14 TL (a) Tj (xb) Tj T* (c) Tj ET", commands);
    FM::GraphicState tracker;
    SplitTextObjects(commands, tracker, {5});
    EXPECT_EQ(Text(commands), "BT /F1 12 Tf 10 20 Td 14 TL (a) Tj ET BT /F1 12 Tf 1 0 0 1 10 20 Tm "
                              "(xb) Tj 1 0 0 1 10 20 Tm T* (c) Tj ET");
}

// The case of two fonts in one text object where only the second one's
// text goes: the first part keeps its font and text; the second loses BT,
// ET, its font and its text, and the mark takes the text's place.
TEST(TextRemoval, TextObjectThatLosesAllItsTextGoesWithItsTextState) {
    FM::PDFCommandStream commands;
    Read("BT /F1 12 Tf (ab) Tj /F2 12 Tf (xcd) Tj ET BT 3 Tr 5 Tw (e) Tj ET", commands);
    FM::GraphicState tracker;
    Collecting remover;
    std::set<std::string> keep;
    bool changed = false;
    EXPECT_TRUE(RemoveTextFromContent(commands, tracker, remover, keep, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(keep, (std::set<std::string>{"F2", "F1"}));
    // The first text object starts without a font (none is set yet).
    EXPECT_EQ(Text(commands), "BT 0 TL 0 Tw 0 Tc 0 Ts 100 Tz 0 Tr /F1 12 Tf (ab) Tj /F2 12 Tf ET "
                              "/xcd MP /end MP "
                              "BT /F2 12 Tf 0 TL 0 Tw 0 Tc 0 Ts 100 Tz 0 Tr 3 Tr 5 Tw (e) Tj ET");
    ASSERT_EQ(remover.replacedAt.size(), 1u);
    EXPECT_EQ(remover.replacedAt[0], tsu::Matrix2D());
}

TEST(TextRemoval, StateOfRemovedTextObjectsIsRestoredForLaterText) {
    FM::PDFCommandStream commands;
    Read("BT /F2 10 Tf 20 TL 2 Tw 1 Tc 3 Ts 90 Tz 1 Tr 5 5 Td (x) Tj ET BT (y) Tj ET", commands);
    FM::GraphicState tracker;
    Collecting remover;
    std::set<std::string> keep;
    bool changed = false;
    RemoveTextFromContent(commands, tracker, remover, keep, changed);
    EXPECT_EQ(Text(commands),
              "/x MP /end MP BT /F2 10 Tf 20 TL 2 Tw 1 Tc 3 Ts 90 Tz 1 Tr (y) Tj ET");
    RemoveUnkeptFontSettings(commands, {"F1"});
    EXPECT_EQ(Text(commands), "/x MP /end MP BT 20 TL 2 Tw 1 Tc 3 Ts 90 Tz 1 Tr (y) Tj ET");
}

TEST(TextRemoval, NothingToRemoveLeavesContentAndFlag) {
    FM::PDFCommandStream commands;
    const std::string content = "BT /F1 12 Tf (a) Tj ET (x) Tj";
    Read(content, commands);
    FM::GraphicState tracker;
    Collecting remover;
    std::set<std::string> keep;
    bool changed = false;
    EXPECT_TRUE(RemoveTextFromContent(commands, tracker, remover, keep, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(Text(commands), "BT /F1 12 Tf (a) Tj ET (x) Tj");
}

// The walks leave the caller's tracker as they found it, even when the
// content has a Q too many or leaves a q open.
TEST(TextRemoval, TrackerEndsAsItBegan) {
    for (const char* content :
         {"Q Q BT /F1 9 Tf 4 Tr 1 0 0 1 5 5 Tm (x) Tj ET", "q q BT /F1 9 Tf (a) Tj (x) Tj 0 0 m"}) {
        SCOPED_TRACE(content);
        FM::PDFCommandStream commands;
        FM::ContentStreamReader reader(std::vector<std::string_view>{content});
        FM::readCommandStream(reader, nullptr, commands);
        FM::GraphicState tracker;
        tracker.PushResources(nullptr);
        tracker.topState().fontName = "F0";
        tracker.topState().textRenderingMode = 2;
        tracker.textMatrix = tsu::Matrix2D(1, 0, 0, 1, 7, 8);
        const size_t states = tracker.GetStateCount();
        Collecting remover;
        std::set<std::string> keep;
        bool changed = false;
        RemoveTextFromContent(commands, tracker, remover, keep, changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(tracker.GetStateCount(), states);
        EXPECT_EQ(tracker.topState().fontName, "F0");
        EXPECT_EQ(tracker.topState().textRenderingMode, 2);
        EXPECT_EQ(tracker.textMatrix, tsu::Matrix2D(1, 0, 0, 1, 7, 8));
        EXPECT_TRUE(tracker.currentPath.IsEmpty());
    }
}
