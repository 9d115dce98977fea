// A page-item walk over a small model of the test's own: colour spaces and
// colours kept by the run, items added to the document's item list, pages
// of a given media box, and the findings of the walk's own keys as
// "key: arguments" (the colour-space and image keys have tests of their own).
#pragma once

#include "Analyse/BColour.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "ItemChecksSupport.h"

#include <set>
#include <string>
#include <vector>

namespace pageitems {

// Findings() uses this set as its filter. A key recorded by the walk but absent here is dropped
// without notice: a test expecting it fails, and a test expecting nothing passes without proving
// anything. A new key of the walk therefore has to be added here as well. The set is built at the
// first call and shared by later ones.
inline const std::set<std::string>& WalkKeys() {
    static const std::set<std::string> keys = {"Hairline",
                                               "SolidLineTooSmall",
                                               "ScreenedLineTooSmall",
                                               "SeparatedLineTooSmall",
                                               "MinFlatness",
                                               "MaxFlatness",
                                               "CustomTransfer",
                                               "CustomScreen",
                                               "Transparency",
                                               "MaxBlackOnText",
                                               "MaxBlackOnVector",
                                               "OverprintModeSetToOne",
                                               "OverprintModeSetToZero",
                                               "TextUseUndefinedGlyph",
                                               "CourierUsed",
                                               "TooManyPointsOnPath",
                                               "EmbeddedPostScript",
                                               "ReferenceXObjects",
                                               "OPIDetected",
                                               "RenderingIntentPresent",
                                               "ObjectsOffPage",
                                               "TooManyImages",
                                               "StrokedText",
                                               "SolidTextTooSmall",
                                               "ScreenedTextTooSmall",
                                               "SeparatedTextTooSmall",
                                               "MinTextSizeFor1PlateKnockout",
                                               "MinTextSizeFor2PlateKnockout",
                                               "MinTextSizeForWhiteKnockout",
                                               "WhiteTextOverprint",
                                               "GreyTextOverprint",
                                               "BlackTextKnockout",
                                               "LightTextOverprint",
                                               "TextNonPropScaled",
                                               "TextInkWeight",
                                               "WhiteVectorOverprint",
                                               "GreyVectorOverprint",
                                               "BlackVectorKnockout",
                                               "LightVectorOverprint"};
    return keys;
}

// A test builds its model with Cmyk, Font, Add, Text and Image, then calls Walk() and reads
// Findings(). The builders hand out plain pointers and references to objects that the run's lists
// own, so none of them may be used after the run is gone.
struct ItemRun {
    itemchecks::Checker run;
    // Colours refer to their spaces by the plain pointer that Space() returns, so this list is
    // what keeps the spaces alive during the walk.
    std::vector<std::shared_ptr<BColourSpace>> spaces;

    // checksJson: the profile's checks; mono: the job's colour style;
    // pages: the document's pages, each an A4 media box.
    explicit ItemRun(const std::string& checksJson, bool mono = false, int32_t pages = 1)
        : run(checksJson, mono ? R"("destinations":[{"style":"mono"}],)" : "") {
        // The destination colour is set up before the checker is made, because the checker is
        // handed these settings.
        run.settings.setUpDestinationColour();
        std::vector<PageBoxRecord> records(static_cast<size_t>(pages));
        for (PageBoxRecord& record : records)
            record.MediaBox = Rect2D(0, 0, 595, 842);
        // The page count must agree with the number of box records, since it decides together with
        // them which page indexes belong to the document.
        run.state.pageCount = pages;
        // The present checker goes before the boxes are replaced, so that none is alive while the
        // boxes change under it. The new checker is handed *run.boxes and so has to be made last.
        run.checker.reset();
        run.boxes = std::make_unique<FBI>(std::move(records), run.boxSettings);
        run.checker = std::make_unique<itemchecks::FamilyChecker>(
            run.context, run.file, true, run.state, *run.boxes, run.settings);
    }

    // Every call makes a new space, even for a family already in use, so two colours never share
    // one. The result is borrowed from the spaces list.
    BColourSpace* Space(uint32_t inFamily) {
        std::shared_ptr<BColourSpace> space = NewColourSpaceRecord();
        space->SetFamily(inFamily);
        spaces.push_back(space);
        return space.get();
    }
    // A colour of the model in percent of each ink.
    BColour* Cmyk(double c, double m, double y, double k) {
        // A new record is made even for inks used before. The line cases rely on this to tell a
        // fill that shares the stroke's record from one that merely looks the same.
        auto colour = std::make_shared<BColour>();
        colour->colourSpace = Space(BFamily::DeviceCMYK);
        // Components are kept in the order C, M, Y, K with 10000 units to a percent: K40 becomes
        // 400000 and K100 becomes 1000000.
        colour->components = InkValueVector{InkValue(c * 10000), InkValue(m * 10000),
                                            InkValue(y * 10000), InkValue(k * 10000)};
        run.state.colours.push_back(colour);
        return colour.get();
    }
    BFont* Font(const char* inName) {
        // The number given to the font is the list's size before the push, which makes it the
        // font's own index: 0 for the first, 1 for the second.
        auto font = std::make_shared<BFont>(int32_t(run.state.fonts.size()));
        font->name = ustring(inName);
        run.state.fonts.push_back(font);
        return font.get();
    }
    // An item of 100 x 20 pt at (x, y) on the page (0-based).
    template <class T = BVectorItem> T& Add(int32_t inPage = 0, double x = 100, double y = 100) {
        auto item = std::make_shared<T>();
        item->pageIndex = inPage;
        item->width = 100;
        item->height = 20;
        // The matrix only moves the item; its size comes from width and height. Add(0, 550, 100)
        // thus covers 550 to 650 across and 100 to 120 up.
        const tsu::Matrix2D placement(1, 0, 0, 1, x, y);
        item->SetMatrix(&placement);
        // The list shares ownership, so the returned reference stays good, and the items are
        // listed in the order they were added.
        run.state.pageItems.push_back(item);
        return *item;
    }
    // The item takes Add's defaults, page 0 at (100, 100). A null fill is allowed and leaves the
    // run without a fill colour, for cases that are about the font or the glyphs.
    BTextRunItem& Text(BColour* inFill, double inSize = 12) {
        BTextRunItem& text = Add<BTextRunItem>();
        text.fillColour = inFill;
        text.textSize = inSize;
        return text;
    }
    BImageItem& Image(int32_t inPage) {
        // Images are not made by Add, which can only build a type without constructor arguments.
        auto image = std::make_shared<BImageItem>(1, ustring("pages[0]/Resources/XObject/Im1"));
        image->kind = kItemImage;
        image->pageIndex = inPage;
        // An image fills the unit square, so here the matrix gives the size too: 50 x 50 pt, from
        // 100 to 150 both ways.
        const tsu::Matrix2D placement(50, 0, 0, 50, 100, 100);
        image->SetMatrix(&placement);
        run.state.pageItems.push_back(image);
        return *image;
    }

    // Only the page-item family runs, over the items present at the time of the call.
    void Walk() { run.checker->Run(CheckFamily::kPageItems); }

    // The walk's findings in list order as "key: arguments".
    std::vector<std::string> Findings() const {
        std::vector<std::string> found;
        for (const ProblemRecord* record : run.Findings()) {
            // Records of other keys are passed over, so that a case need not list what other
            // checks find in the same model.
            if (!WalkKeys().count(record->key().str()))
                continue;
            std::string text = record->key().str();
            // The text is as long as the key only until the first argument is added, so that one
            // follows ": " and later ones follow ", ". TooManyImages with 2 and 1 becomes
            // "TooManyImages: 2, 1"; a key without arguments stays bare.
            for (const auto& argument : record->details().arguments)
                text += (text.size() == record->key().size() ? ": " : ", ") + argument.text.str();
            found.push_back(text);
        }
        return found;
    }
};

} // namespace pageitems
