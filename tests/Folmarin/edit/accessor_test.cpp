// The graphics accessor's walk: the steps it hands out, what it writes back,
// operators it does not know, operators outside their usual place, and the
// rewrite reaching the same graphics state at every drawing step.
#include "edit_fixture.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/XObjects/LPdfImage.h"
#include "log_sink_guard.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

using edittest::EditDoc;
using Strings = std::vector<std::string>;

TEST(GfxAccessor, HandsOutDrawingStepsAndFoldsStateOperators) {
    EditDoc doc;
    EXPECT_EQ(doc.Steps("q 1 0 0 rg 0 0 10 10 re f Q"), (Strings{"q", "f", "Q"}));
    EXPECT_EQ(doc.Rewrite("q 1 0 0 rg 0 0 10 10 re f Q"), "q\n1 0 0 rg\n0 0 10 10 re \nf \nQ\n");
    EXPECT_EQ(doc.Steps("BT /F1 12 Tf 10 20 Td (a) Tj ET"), (Strings{"BT", "Td", "Tj", "ET"}));
    EXPECT_EQ(doc.Rewrite("BT /F1 12 Tf 10 20 Td (a) Tj ET"),
              "BT\n/F1 12 Tf\n10 20 Td\n(a) Tj\nET\n");
    // ' becomes Tj after the line move.
    EXPECT_EQ(doc.Rewrite("BT 14 TL (a) ' ET"), "BT\n14 TL\nT*\n(a) Tj\nET\n");
}

// Operators the accessor does not handle, or only tolerates, pass through
// exactly instead of being dropped or raising.
TEST(GfxAccessor, KeepsUnknownAndMisplacedOperators) {
    testsupport::LogSinkGuard logSink(nullptr);
    EditDoc doc("/XObject << /Im1 6 0 R >>");
    struct Case {
        const char* content;
        const char* written; // must appear in the output
    };
    const Case cases[] = {
        {"BX 1 2 foo EX", "1 2 foo\n"},
        {"BX /a 3 someverylongoperator EX", "/a 3 someverylongoperator\n"},
        {"100 0 d0 0 0 10 10 re f", "100 0 d0\n"},
        {"100 0 0 0 50 50 d1 0 0 10 10 re f", "100 0 0 0 50 50 d1\n"},
        {"BT q 1 0 0 1 5 5 cm Q ET", "q\n1 0 0 1 5 5 cm\nQ\n"},
        {"BT /Im1 Do ET", "/Im1 Do\n"},
        {"BT BI /W 1 /H 1 /BPC 8 /CS /G ID \x7f EI ET", "ID \x7f\nEI\n"},
        {"EX EX 0 0 1 1 re f", "re \nf \n"},
        {"EMC EMC /Tag BMC EMC", "/Tag BMC\nEMC\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_NO_THROW(out = doc.Rewrite(c.content)) << c.content;
        EXPECT_NE(out.find(c.written), std::string::npos) << c.content << " gave\n" << out;
    }
}

TEST(GfxAccessor, CompatibilityDepthNeverGoesBelowZero) {
    testsupport::LogSinkGuard logSink(nullptr);
    EditDoc doc;
    std::vector<int64_t> depths;
    doc.Rewrite("EX BX BX EX EX EX BX",
                [&](LPdfGfxAccessor& a) { depths.push_back(a.GetCompatibilityDepth()); });
    EXPECT_EQ(depths, (std::vector<int64_t>{0, 1, 2, 1, 0, 0, 1}));
}

TEST(GfxAccessor, OperatorsOutsideTheirPlaceRaise) {
    EditDoc doc;
    EXPECT_THROW(doc.Rewrite("BT 0 0 m 1 1 l S ET"), LPdfException);
    EXPECT_THROW(doc.Rewrite("0 0 m BT ET"), LPdfException);
    EXPECT_THROW(doc.Rewrite("(a) Tj"), LPdfException);
}

// The rewritten content, walked again, reaches the same graphics state at
// every drawing step, whatever order state operators and positioning came in.
TEST(GfxAccessor, RewriteReachesTheSameStateAtEveryDrawingStep) {
    testsupport::LogSinkGuard logSink(nullptr);
    EditDoc doc;
    const char* contents[] = {
        "/GS1 gs 2 w 0 0 m 10 10 l S 3 w /GS1 gs 0 0 m 5 5 l S",
        "q 2 0 0 2 10 10 cm 1 J 2 j 4 M [3 1] 1 d 0 0 m 9 9 l S Q 0 0 m 1 1 l S",
        "0.5 g /DeviceGray cs 0 0 5 5 re f 1 0 0 rg /DeviceRGB cs 0 0 5 5 re f",
        "/DeviceCMYK CS 0.1 0.2 0.3 0.4 SC 0 0 m 5 5 l S 0.5 G 0 0 m 5 5 l S",
        "BT /F1 12 Tf 1 0 0 1 10 200 Tm 14 TL (a) Tj T* (b) Tj 5 -3 Td (c) Tj 2 -20 TD (d) Tj"
        " (e) ' 1 2 (f) \" 2 0 0 2 30 30 Tm T* (g) Tj [(h) -200 (i)] TJ ET",
        "BT /F1 10 Tf 0 Tc 3 Tw 120 Tz 2 Ts 7 Tr 5 5 Td (clip) Tj 0 Tr ET 0 0 10 10 re f",
        "q 10 10 100 100 re W n q 20 20 50 50 re W* n 0 0 1 rg 0 0 300 300 re f Q Q",
        "BT /F1 9 Tf 10 10 Td q 2 w Q (x) Tj T* q 0 1 0 rg Q (y) Tj ET",
    };
    for (const char* content : contents) {
        const std::string rewritten = doc.Rewrite(content);
        EXPECT_EQ(doc.States(rewritten), doc.States(content)) << content << "\n=>\n" << rewritten;
        // A rewrite of the rewrite changes nothing more.
        EXPECT_EQ(doc.Rewrite(rewritten), rewritten) << content;
    }
}

// A colour changed by the caller is written once, in place of the input's.
TEST(GfxAccessor, ChangedColourIsWrittenWithTheFewestOperators) {
    EditDoc doc;
    const std::string out = doc.Rewrite(
        "1 0 0 rg 0 0 10 10 re f 0 0 5 5 re f 0 1 0 rg 0 0 1 1 re f", [](LPdfGfxAccessor& a) {
            if (a.mCurrentOperator != PdfGfxOperatorCode("f"))
                return;
            LPdfGfxColorEditState* c = a.mOutputState->GetColorEditState();
            c->SetColorSpace(LPdfGfxColorEditState::kFill, "DeviceCMYK", false);
            c->SetColor(LPdfGfxColorEditState::kFill, {0, 0, 0, 1}, "");
        });
    EXPECT_EQ(out, "0 0 0 1 k\n0 0 10 10 re \nf \n"
                   "0 0 0 1 k\n0 0 5 5 re \nf \n"
                   "0 0 0 1 k\n0 0 1 1 re \nf \n");
}

TEST(GfxAccessor, RemovedPathLeavesNoOperators) {
    EditDoc doc;
    // A caller removes a path by emptying it and making its painting n.
    const std::string out = doc.Rewrite("0 0 10 10 re f 5 5 1 1 re S", [](LPdfGfxAccessor& a) {
        if (a.mCurrentOperator == PdfGfxOperatorCode("f")) {
            a.GetCurrentPath().Reset();
            a.GetCurrentPath().SetPaintOperator(0);
        }
    });
    EXPECT_EQ(out, "5 5 1 1 re \nS \n");
}

TEST(GfxAccessor, ChangedInlineImageIsWrittenBack) {
    EditDoc doc;
    const std::string out =
        doc.Rewrite("BI /W 1 /H 1 /BPC 8 /CS /G ID \x10 EI", [](LPdfGfxAccessor& a) {
            if (a.mCurrentOperator != PdfGfxOperatorCode("BI"))
                return;
            TPdfElement<LPdfDict> image = a.InstantiateInlineImage();
            ASSERT_FALSE(image.IsEmpty());
            image->SetIntWithKey("BPC", 8);
            image->SetNameWithKey("D", "X");
            a.InlineImageChanged();
        });
    EXPECT_NE(out.find("/D /X"), std::string::npos) << out;
    EXPECT_NE(out.find("ID \x10\nEI"), std::string::npos) << out;
}

// An inline image handed out by either overload keeps the inline form when
// its data are encoded again: abbreviated filter names, no Length.
TEST(GfxAccessor, ReencodedInlineImageStaysInline) {
    const bool viaImageObject[] = {false, true};
    for (const bool useImage : viaImageObject) {
        SCOPED_TRACE(useImage ? "image object" : "dictionary");
        EditDoc doc;
        bool inlineFlag = false;
        const std::string out =
            doc.Rewrite("BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 10 20> EI", [&](LPdfGfxAccessor& a) {
                if (a.mCurrentOperator != PdfGfxOperatorCode("BI"))
                    return;
                TPdfElement<LPdfDict> dict;
                if (useImage) {
                    std::shared_ptr<LPdfImage> image;
                    a.InstantiateInlineImage(image);
                    ASSERT_TRUE(image);
                    dict = image->GetElement();
                } else {
                    dict = a.InstantiateInlineImage();
                }
                std::shared_ptr<LPdfPDFStream> stream;
                ASSERT_FALSE(dict.IsEmpty());
                ASSERT_TRUE(dict->GetStreamPtr(stream) && stream);
                inlineFlag = stream->IsInlineImage();
                EXPECT_EQ(stream->GetDecodedBytes(), std::string("\x10\x20", 2));
                stream->MakeFlate();
                a.InlineImageChanged();
            });
        EXPECT_TRUE(inlineFlag);
        EXPECT_NE(out.find("/F /Fl"), std::string::npos) << out;
        EXPECT_EQ(out.find("/Filter"), std::string::npos) << out;
        EXPECT_EQ(out.find("/Length"), std::string::npos) << out;
        EXPECT_EQ(out.find("/AHx"), std::string::npos) << out;
    }
}

// Clips: q/Q saves the path clip; the box follows the intersection of every
// clip, also when the boxes move to device space.
TEST(GfxAccessor, ClipBounds) {
    EditDoc doc;
    auto boxAtEnd = [&](const std::string& inContent) {
        std::vector<double> edges;
        bool has = false;
        doc.Rewrite(inContent + " 0 0 1 1 re f", [&](LPdfGfxAccessor& a) {
            has = a.HasPathClip();
            edges = pagetest::Edges(a.GetPathClipBounds());
        });
        return has ? edges : std::vector<double>{};
    };
    EXPECT_EQ(boxAtEnd("0 0 100 100 re W n 50 50 100 100 re W n"),
              (std::vector<double>{50, 50, 100, 100}));
    EXPECT_EQ(boxAtEnd("0 0 10 10 re W n 50 50 10 10 re W n"), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(boxAtEnd("q 0 0 10 10 re W n Q"), (std::vector<double>{}));
    // W and W* with no current path clip nothing.
    EXPECT_EQ(boxAtEnd("W n W* n"), (std::vector<double>{}));
    EXPECT_EQ(boxAtEnd("0 0 100 100 re W n W n"), (std::vector<double>{0, 0, 100, 100}));
    // A third clip under a quarter turn covers the first two: the second
    // must not be lost when the box moves to device space.
    EXPECT_EQ(boxAtEnd("0 0 100 100 re W n 50 50 100 100 re W n 0 1 -1 0 0 0 cm"
                       " 0 -200 200 200 re W n"),
              (std::vector<double>{50, 50, 100, 100}));
}

// A failure part-way through a page leaves its content as it was.
TEST(GfxAccessor, FailedPageRewriteLeavesTheContentUnchanged) {
    EditDoc doc;
    StPdfElement before;
    ASSERT_TRUE(doc.Page().GetPageDict()->FetchElementWithKey("Contents", before, false));
    const int32_t original = before.getRef().mObjNum;
    int steps = 0;
    EXPECT_THROW(PdfRewritePageContent(doc.Page(),
                                       [&](LPdfGfxAccessor&) {
                                           if (++steps == 2)
                                               throw LPdfException(ustring(), ustring("stop"),
                                                                   kPdfErrGfx);
                                       }),
                 LPdfException);
    StPdfElement after;
    ASSERT_TRUE(doc.Page().GetPageDict()->FetchElementWithKey("Contents", after, false));
    EXPECT_EQ(after.getRef().mObjNum, original);

    PdfRewritePageContent(doc.Page());
    ASSERT_TRUE(doc.Page().GetPageDict()->FetchElementWithKey("Contents", after, false));
    EXPECT_NE(after.getRef().mObjNum, original);
}

// A stream-dictionary operand ("<< ... >> stream ... endstream" inside the
// content) is written back with the length of the data it holds, so the
// rewrite reads back to the same bytes whatever the Length entry said.
TEST(GfxAccessor, StreamOperandReadsBackAfterRewrite) {
    testsupport::LogSinkGuard logSink(nullptr);
    EditDoc doc;
    struct Case {
        const char* content;
        bool mayRefuse; // a damaged stream may be refused as such
    };
    const Case cases[] = {
        {"<< /Length 3 >> stream\nabc\nendstream foo 0 0 1 1 re f", false},
        {"<< /A 1 >> stream\nabc\nendstream foo 0 0 1 1 re f", true},
        {"<< /Length 9 0 R /A [1 2] >> stream\nabc\nendstream foo 0 0 1 1 re f", true},
        {"<< /Length 1 >> stream\nabc\nendstream foo 0 0 1 1 re f", true},
        {"<< /Length 300 >> stream\nabc\nendstream foo 0 0 1 1 re f", true},
    };
    for (const Case& c : cases) {
        std::string first;
        try {
            first = doc.Rewrite(c.content);
        } catch (const LPdfException& e) {
            EXPECT_TRUE(c.mayRefuse) << c.content << ": " << e.what();
            continue; // nothing to read back
        }
        std::string second;
        EXPECT_NO_THROW(second = doc.Rewrite(first)) << c.content << " gave\n" << first;
        EXPECT_EQ(second, first) << c.content;
    }
}

// An ri and a gs carrying RI in one step: the rewrite ends with the intent
// the content ended with, whichever came last.
TEST(GfxAccessor, IntentAndExtGStateIntentKeepTheirOrder) {
    EditDoc doc("", "/GSR << /RI /Saturation >>");
    struct Case {
        const char* content;
        int32_t intent; // at the fill: 0 Perceptual, 2 Saturation
    };
    const Case cases[] = {
        {"/GSR gs /Perceptual ri 0 0 1 1 re f", 0},
        {"/Perceptual ri /GSR gs 0 0 1 1 re f", 2},
        {"/GSR gs 0 0 1 1 re f", 2},
        {"/GS1 gs /Perceptual ri 0 0 1 1 re f", 0},
    };
    auto intentAtFill = [&](const std::string& inContent) {
        int32_t intent = -1;
        doc.Rewrite(inContent, [&](LPdfGfxAccessor& a) {
            if (edittest::OpName(a.mCurrentOperator) == "f")
                intent = a.mInputState->GetColorEditState()->GetRenderingIntent();
        });
        return intent;
    };
    for (const Case& c : cases) {
        ASSERT_EQ(intentAtFill(c.content), c.intent) << c.content;
        const std::string written = doc.Rewrite(c.content);
        EXPECT_EQ(intentAtFill(written), c.intent) << c.content << " gave\n" << written;
    }
}

// The inline image as an image object: its geometry and named colour space
// are read, a change to its dictionary is written back without further
// notice, and an image left alone is written as read.
TEST(GfxAccessor, InlineImageObjectWritesBackWhatChanged) {
    EditDoc doc("/ColorSpace << /C0 /DeviceCMYK >>");
    const std::string content =
        "BI /W 2 /H 1 /BPC 8 /CS /C0 ID \x10\x20\x30\x40\x50\x60\x70\x80 EI";
    std::shared_ptr<LPdfImage> seen;
    const std::string same = doc.Rewrite(content, [&](LPdfGfxAccessor& a) {
        if (a.mCurrentOperator == PdfGfxOperatorCode("BI"))
            a.InstantiateInlineImage(seen);
    });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->IsInlineImage());
    EXPECT_EQ(seen->GetWidth(), 2);
    EXPECT_EQ(seen->GetComponentCount(), 4);
    EXPECT_EQ(same, doc.Rewrite(content));

    const std::string changed = doc.Rewrite(content, [](LPdfGfxAccessor& a) {
        if (a.mCurrentOperator != PdfGfxOperatorCode("BI"))
            return;
        std::shared_ptr<LPdfImage> image;
        a.InstantiateInlineImage(image);
        ASSERT_TRUE(image);
        image->GetElement()->SetNameWithKey("Intent", "Saturation");
    });
    EXPECT_NE(changed.find("/Intent /Saturation"), std::string::npos) << changed;
    EXPECT_NE(changed.find("\x10\x20\x30\x40\x50\x60\x70\x80\nEI"), std::string::npos) << changed;

    // A damaged dictionary fails as the image does; the record stays.
    testsupport::LogSinkGuard logSink(nullptr);
    std::string kept;
    EXPECT_NO_THROW(
        kept = doc.Rewrite("BI /W 1 /H 1 /IM true /BPC 8 ID \x10 EI", [](LPdfGfxAccessor& a) {
            if (a.mCurrentOperator != PdfGfxOperatorCode("BI"))
                return;
            std::shared_ptr<LPdfImage> image;
            try {
                a.InstantiateInlineImage(image);
            } catch (const LPdfException&) {
            }
            EXPECT_FALSE(image);
        }));
    EXPECT_NE(kept.find("/IM true"), std::string::npos) << kept;
    // With throwing refused, /I alone (the Indexed family without its parts)
    // reaches the image's colour space, which logs instead of reading parts
    // that are not there.
    {
        StPdfThrowRefused refuse;
        EXPECT_NO_THROW(
            doc.Rewrite("BI /W 1 /H 1 /BPC 8 /CS /I ID \x10 EI", [](LPdfGfxAccessor& a) {
                std::shared_ptr<LPdfImage> image;
                if (a.mCurrentOperator == PdfGfxOperatorCode("BI"))
                    a.InstantiateInlineImage(image);
            }));
    }
}

// The entries of the ExtGStates applied are kept: all of them since the
// state was made, and those since the last Reset; references stay
// references to the same objects; both survive q/Q.
TEST(GfxAccessor, ExtGStateEntriesAreKept) {
    EditDoc doc("", "/GSF << /LW 2 /Font [5 0 R 12] >>");
    TPdfElement<LPdfDict> accumulated, pending;
    doc.Rewrite("/GSF gs q /GS1 gs Q 0 0 1 1 re f", [&](LPdfGfxAccessor& a) {
        if (edittest::OpName(a.mCurrentOperator) != "f")
            return;
        accumulated = a.mInputState->GetGenEditState()->GetAccumulatedExtGState();
        pending = a.mInputState->GetGenEditState()->GetPendingExtGState();
    });
    ASSERT_FALSE(accumulated.IsEmpty());
    ASSERT_FALSE(pending.IsEmpty());
    // After Q: the entries of GSF only (GS1 came inside the q).
    EXPECT_EQ(accumulated->GetCount(), 2);
    EXPECT_TRUE(accumulated->HasKey("LW"));
    EXPECT_FALSE(accumulated->HasKey("D"));
    TPdfElement<LPdfArray> font;
    ASSERT_TRUE(accumulated->FetchArrayWithKey("Font", font));
    StPdfElement fontRef;
    ASSERT_TRUE(font->FetchElementAt(0, fontRef, false));
    ASSERT_TRUE(fontRef.isRef());
    EXPECT_EQ(fontRef.getRef().mObjNum, 5);

    LPdfGfxEditState state(&doc.Doc(), LPdfGfxEditState::kTagAccessor, nullptr, nullptr);
    LPdfGfxGenEditState& general = *state.GetGenEditState();
    general.SetExtGStateDict(pending);
    general.Reset();
    EXPECT_EQ(general.GetPendingExtGState()->GetCount(), 0);
    EXPECT_EQ(general.GetAccumulatedExtGState()->GetCount(), 2);
}

// q/Q puts the ExtGState names and the entries of the ExtGStates applied back
// as they were at the q, also for entries replaced or added inside.
TEST(GfxAccessor, QRestoresExtGStateNamesAndEntries) {
    EditDoc doc("", "/GA << /LW 2 /X 1 >> /GB << /LW 3 /X 2 /Y 3 >>");
    Strings seen;
    doc.Rewrite("/GA gs q /GB gs q /GA gs 0 0 1 1 re f Q 0 0 1 1 re f Q 0 0 1 1 re f",
                [&](LPdfGfxAccessor& a) {
                    if (edittest::OpName(a.mCurrentOperator) != "f")
                        return;
                    const LPdfGfxGenEditState& g = *a.mInputState->GetGenEditState();
                    std::string text;
                    for (const std::string& name : g.GetExtGStateNames())
                        text += name + " ";
                    for (const TPdfElement<LPdfDict>& dict :
                         {g.GetAccumulatedExtGState(), g.GetPendingExtGState()}) {
                        int32_t x = 0;
                        dict->FetchIntWithKey("X", x);
                        text += "X" + std::to_string(x) + (dict->HasKey("Y") ? " Y " : " - ");
                    }
                    seen.push_back(text + "w" + std::to_string(int(g.GetLineWidth())));
                });
    EXPECT_EQ(seen, (Strings{"GA GB GA X1 Y X1 Y w2", "GA GB X2 Y X2 Y w3", "GA X1 - X1 - w2"}));
}

// A q costs the same however many ExtGState names came before it: the saved
// frames grow in step with their number, not with the names they cover. q
// frames beyond the limit are counted, and their Q restores nothing.
TEST(GfxAccessor, QFramesStayBounded) {
    EditDoc doc;
    auto framesAfter = [&](int inRepeats) {
        std::string content;
        for (int i = 0; i < inRepeats; ++i)
            content += "/GS1 gs q ";
        int64_t bytes = 0, depth = 0;
        doc.Rewrite(content + "0 0 1 1 re f", [&](LPdfGfxAccessor& a) {
            bytes = a.GetSavedStateBytes();
            depth = a.GetSaveDepth();
        });
        EXPECT_EQ(depth, inRepeats);
        return bytes;
    };
    const int64_t small = framesAfter(100);
    const int64_t large = framesAfter(400);
    EXPECT_LE(large, small * 9 / 2) << small << " " << large;

    // Nor with the size of a dash array or a colour set before it; Q puts
    // them back.
    auto frameWith = [&](int inCount, Strings* outSeen) {
        std::string numbers;
        for (int i = 0; i < inCount; ++i)
            numbers += std::to_string(i % 5 + 1) + " ";
        int64_t bytes = 0;
        doc.Rewrite("[" + numbers + "] 0 d " + numbers + "sc q [9] 0 d 0.5 sc 0 0 1 1 re S Q" +
                        " 0 0 1 1 re S",
                    [&](LPdfGfxAccessor& a) {
                        if (edittest::OpName(a.mCurrentOperator) != "S")
                            return;
                        bytes = std::max(bytes, a.GetSavedStateBytes());
                        if (outSeen == nullptr)
                            return;
                        const auto& s = *a.mInputState;
                        outSeen->push_back(
                            std::to_string(s.GetGenEditState()->GetDashArray().size()) + " " +
                            std::to_string(s.GetColorEditState()->GetComponents(0).size()));
                    });
        return bytes;
    };
    Strings seen;
    const int64_t oneNumber = frameWith(1, nullptr);
    const int64_t manyNumbers = frameWith(4000, &seen);
    EXPECT_LE(manyNumbers - oneNumber, 100) << oneNumber << " " << manyNumbers;
    EXPECT_EQ(seen, (Strings{"1 1", "4000 4000"}));

    const int deep = int(LPdfGfxAccessor::kMaxSaveDepth) + 10;
    std::string content = "2 w ";
    for (int i = 0; i < deep; ++i)
        content += "q ";
    content += "7 w 0 0 1 1 re S ";
    for (int i = 0; i < deep; ++i)
        content += "Q ";
    Strings widths;
    std::vector<int64_t> depths;
    doc.Rewrite(content + "0 0 1 1 re S", [&](LPdfGfxAccessor& a) {
        if (edittest::OpName(a.mCurrentOperator) != "S")
            return;
        widths.push_back(std::to_string(int(a.mInputState->GetGenEditState()->GetLineWidth())));
        depths.push_back(a.GetSaveDepth());
    });
    EXPECT_EQ(widths, (Strings{"7", "2"}));
    EXPECT_EQ(depths, (std::vector<int64_t>{LPdfGfxAccessor::kMaxSaveDepth, 0}));
}

// A font whose dictionary has no object of its own is made once for all the
// strings shown with it, not once per string: a font that cannot be made is
// reported once, also when another font came between.
TEST(GfxAccessor, DirectFontIsMadeOnce) {
    EditDoc doc("/Font << /F2 << /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H"
                " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /T >>] >>"
                " /F3 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    std::ostringstream log;
    std::ostream* sink = tsu::g_logger.redirect_sink_for_testing(&log);
    doc.Rewrite("BT /F2 12 Tf <0001> Tj <0002> Tj [<0003> 5 <0004>] TJ /F3 12 Tf <0005> Tj"
                " /F2 12 Tf <0006> Tj ET");
    tsu::g_logger.redirect_sink_for_testing(sink);
    const std::string text = log.str();
    size_t reports = 0;
    for (size_t at = text.find("font F2"); at != std::string::npos;
         at = text.find("font F2", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << text;
}
