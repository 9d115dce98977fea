// The records layer of pdf-walk: see the header. Per page the resource
// dictionaries are walked once each (a dictionary reached again on the same
// page, through another form or pattern, is not walked twice); a form or
// pattern that leads back to a dictionary being walked is a cycle, and
// nesting is bounded.
#include "pdf_walk_records.h"

#include "pdf_walk_pages.h"
#include "run_program.h"

#include "Analyse/BColourFamily.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BOutputIntent.h"
#include "Analyse/DocumentLevelFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfDict.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Space/PdfColorFamily.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Simple/LPdfType3Font.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>

namespace {

// Visits the pages' resources down through forms, patterns and Type 3 fonts, has the analysis
// structure make colour space and font records on the way, then tallies what was made. RecordsWalk
// does the walking: WalkResources hands entries to the Use and Walk methods, and WalkNested brings
// nested resources back to WalkResources one level deeper. WalkRecordsLayer runs that walk into a
// structure of its own and counts the records. If SetRecordsFontCheck has given a path beforehand,
// it also parses the pdffonts table into rows and compares them with the font records.
constexpr int kMaxResourceDepth = 32;

// Carries the settings from SetRecordsFontCheck to WalkRecordsLayer, which takes neither as a
// parameter. The path has to name the same file as the walked document, because rows and records
// are matched by object number.
std::string gFontCheckPath;
std::string gFontCheckPassword;

// One walk over one document. The tracker is made anew for each page and passed down by reference,
// while the visited sets and the colour space cache live in the object, the cache for the whole
// document.
class RecordsWalk {
  public:
    RecordsWalk(LPdfPDFDoc& ioDoc, BDocumentStructure& ioStructure, pdfwalk::Tally& ioTally)
        : mDoc(ioDoc), mStructure(ioStructure), mTally(ioTally) {}

    // Output intents are read before the pages, and the document facts come last, once the page
    // loop has filled the structure. Each stage has its own guard, so a failure in one is counted
    // and the later ones still run.
    void Run() {
        mTally.Guarded("records: output intents",
                       [&] { ReadOutputIntents(mDoc, &mStructure.outputIntents); });
        LPdfCatalog* catalog = nullptr;
        int32_t pages = 0;
        mTally.Guarded("records: catalog", [&] {
            catalog = mDoc.GetCatalog();
            pages = catalog != nullptr ? catalog->GetPageCount() : 0;
        });
        for (int32_t i = 0; catalog != nullptr && i < pages; ++i) {
            mTally.Guarded("records: page", [&] {
                LPdfPage* page = catalog->GetPageAt(i);
                if (page == nullptr || !page->GetResources())
                    return;
                // A fresh tracker starts with this page's resources alone, so no Default space of
                // an earlier page carries over and nothing needs popping at the page's end.
                FM::GraphicState tracker;
                tracker.PushResources(page->GetResources());
                // Cleared per page so that a dictionary shared by two pages is walked for both and
                // its colour spaces get a use for each. Within one page the set keeps a second
                // visit from adding uses.
                mSeenOnPage.clear();
                WalkResources(tracker, page->GetResources()->GetPdfElementHandle(), 0);
            });
            // The page's end, as the run driver has it.
            mTally.Guarded("records: page end", [&] {
                // Guarded apart from the page walk, so that the pending spots are merged and the
                // items collected even when the walk failed part way. Otherwise they would still
                // be pending when the next page starts.
                mStructure.MergePendingSpotColourSpaces();
                mStructure.CollectPageItems();
                if (LPdfPage* page = catalog->GetPageAt(i))
                    AnalyseAnnotations(mStructure, *page);
            });
        }
        mTally.Guarded("records: document facts", [&] {
            AnalyseDocumentLevel(mStructure, mDoc);
            for (const auto& [page, areas] : mStructure.annotationAreas)
                mTally.Count("records: annotation areas", int64_t(areas.size()));
        });
    }

  private:
    // Only a dictionary that is not empty, not too deep, not active and not yet seen on this page
    // is walked. The page's own dictionary has depth 0, so 32 levels of nesting below it are
    // walked and the 33rd is counted as a failure.
    void WalkResources(FM::GraphicState& ioTracker, const TPdfElement<LPdfDict>& inResources,
                       int inDepth) {
        if (inResources.IsEmpty())
            return;
        if (inDepth > kMaxResourceDepth) {
            mTally.Fail("records: resources nested too deeply");
            return;
        }
        const LPdfElement* key = inResources.get();
        // Must come before the mSeenOnPage test: an active dictionary is in that set too, so the
        // other order would pass over cycles without counting them. A form whose resources are the
        // page's own dictionary is caught here at depth 1.
        if (mActive.count(key) != 0) {
            mTally.Count("records: resource cycles");
            return;
        }
        if (!mSeenOnPage.insert(key).second)
            return;
        mActive.insert(key);
        // Each entry gets a guard of its own inside the category loop, so that one broken font or
        // colour space costs only itself and not the rest of the dictionary.
        ForEachEntry(inResources, "Font", [&](const StPdfElement& inEntry) {
            mTally.Guarded("records: font", [&] { UseFont(ioTracker, inEntry, inDepth); });
        });
        ForEachEntry(inResources, "ColorSpace", [&](const StPdfElement& inEntry) {
            mTally.Guarded("records: colour space", [&] { UseSpace(ioTracker, inEntry); });
        });
        ForEachEntry(inResources, "XObject", [&](const StPdfElement& inEntry) {
            mTally.Guarded("records: xobject", [&] { WalkXObject(ioTracker, inEntry, inDepth); });
        });
        ForEachEntry(inResources, "Shading", [&](const StPdfElement& inEntry) {
            mTally.Guarded("records: shading", [&] { WalkShading(ioTracker, inEntry); });
        });
        ForEachEntry(inResources, "Pattern", [&](const StPdfElement& inEntry) {
            mTally.Guarded("records: pattern", [&] { WalkPattern(ioTracker, inEntry, inDepth); });
        });
        // The key stays in mSeenOnPage, so from here on the dictionary is a repeat on this page
        // and no longer a cycle.
        mActive.erase(key);
    }

    template <class F>
    void ForEachEntry(const TPdfElement<LPdfDict>& inResources, const char* inKey, F&& inVisit) {
        // The helper appends the key to this label, so an unreadable font category is counted
        // under "records: resources Font".
        pdfwalk::ForEachResourceEntry(mTally, "records: resources ", inResources, inKey, inVisit);
    }

    // The resources of a form, tiling pattern or Type 3 font, walked with
    // them pushed on the tracker.
    void WalkNested(FM::GraphicState& ioTracker, const std::shared_ptr<LPdfResources>& inResources,
                    int inDepth) {
        if (!inResources)
            return;
        // Pushed before the walk because UseSpace asks the tracker which Default spaces are in
        // force, and those of a form or pattern concern only what lies inside it.
        ioTracker.PushResources(inResources);
        try {
            WalkResources(ioTracker, inResources->GetPdfElementHandle(), inDepth + 1);
        } catch (...) {
            // The caller's guard counts the failure and its loop goes on with the next entry.
            // Without this pop that entry would be read with the nested resources still in force.
            ioTracker.PopResources();
            throw;
        }
        ioTracker.PopResources();
    }

    // A colour space met again (the same entry of a resource dictionary
    // shared by many pages) counts one more use of the record it gave, as
    // the registry would, without building the record again; only where no
    // Default space is in force, since those change the answer.
    void UseSpace(FM::GraphicState& ioTracker, const StPdfElement& inElement) {
        // A single Default space is enough to bypass the cache, both for the lookup here and for
        // the store at the end, so a record made under a Default space never gets in and is never
        // handed out by description.
        const bool plain = !ioTracker.HasDefaultColorSpace(kColorSpace_DeviceGray) &&
                           !ioTracker.HasDefaultColorSpace(kColorSpace_DeviceRGB) &&
                           !ioTracker.HasDefaultColorSpace(kColorSpace_DeviceCMYK);
        ustring description;
        if (plain) {
            inElement->GetDescription(description);
            auto known = mKnownSpaces.find(description.str());
            if (known != mKnownSpaces.end()) {
                // Stands in for the use that UseColourSpace would have counted. A plain space met
                // on three pages is built on the first and gets two increments here, and the tally
                // shows three uses.
                ++known->second->useCount;
                mTally.Count("records: colour space uses");
                return;
            }
        }
        std::shared_ptr<LPdfColorSpace> space =
            mDoc.GetColorSpaceManager()->FetchColorSpace(inElement);
        if (!space) {
            mTally.Fail("records: colour space not made");
            return;
        }
        BColourSpace* record = mStructure.UseColourSpace(space, ioTracker);
        if (record == nullptr) {
            mTally.Fail("records: colour space without record");
            return;
        }
        mTally.Count("records: colour space uses");
        if (plain)
            mKnownSpaces.emplace(description.str(), record);
    }

    void UseFont(FM::GraphicState& ioTracker, const StPdfElement& inEntry, int inDepth) {
        StPdfElement resolved;
        if (!inEntry.Resolve(resolved) || !(resolved.isDict() || resolved.isStream())) {
            mTally.Fail("records: font not a dictionary");
            return;
        }
        std::shared_ptr<LPdfFont> font;
        // An indirect font goes through the manager under the reference of the resolved
        // dictionary, not that of the entry. A font written directly into the resources has no
        // reference to ask by, so it is built from its dictionary.
        if (inEntry.isRef() || resolved->IsIndirect())
            font = mDoc.GetFontManager()->FetchCreateFont(resolved->GetObjectRef());
        else
            font = LPdfFont::NewFont(resolved);
        if (!font) {
            mTally.Fail("records: font not made");
            return;
        }
        if (mStructure.UseFont(font) == nullptr)
            mTally.Fail("records: font without record");
        // Reached even when the font gave no record: the glyph descriptions of a Type 3 font are
        // content of their own, and the colour spaces in their resources still have to be
        // recorded.
        if (auto* type3 = dynamic_cast<LPdfType3Font*>(font.get()))
            WalkNested(ioTracker, type3->GetResources(), inDepth);
    }

    // Anything but a stream is passed over without a failure. A form leads one level deeper, an
    // image gives at most one colour space, and another or absent Subtype gives nothing.
    void WalkXObject(FM::GraphicState& ioTracker, const StPdfElement& inEntry, int inDepth) {
        StPdfElement resolved;
        if (!inEntry.Resolve(resolved) || !resolved.isStream())
            return;
        TPdfElement<LPdfDict> dict = resolved.getDict();
        std::string subtype;
        dict->FetchNameWithKey("Subtype", subtype);
        if (subtype == "Form") {
            WalkNested(ioTracker, FM::ResourcesOfContent(dict), inDepth);
        } else if (subtype == "Image") {
            // An image mask paints with the current colour and has no colour space of its own, so
            // a ColorSpace entry beside a true ImageMask is ignored. When ImageMask is absent,
            // mask stays false and the image counts as an ordinary one.
            bool mask = false;
            StPdfElement space;
            if (!(dict->FetchBoolWithKey("ImageMask", mask) && mask) &&
                dict->FetchElementWithKey("ColorSpace", space, false))
                UseSpace(ioTracker, space);
        }
    }

    // Serves both the Shading resources and the shading patterns. The shading itself is not built
    // here; only its ColorSpace entry is taken, from the dictionary or from the stream's
    // dictionary.
    void WalkShading(FM::GraphicState& ioTracker, const StPdfElement& inEntry) {
        StPdfElement resolved, space;
        if (inEntry.Resolve(resolved) && (resolved.isDict() || resolved.isStream()) &&
            resolved.getDict()->FetchElementWithKey("ColorSpace", space, false))
            UseSpace(ioTracker, space);
    }

    void WalkPattern(FM::GraphicState& ioTracker, const StPdfElement& inEntry, int inDepth) {
        StPdfElement resolved;
        if (!inEntry.Resolve(resolved) || !(resolved.isDict() || resolved.isStream()))
            return;
        TPdfElement<LPdfDict> dict = resolved.getDict();
        // Stays 0 when PatternType is absent, and then neither branch applies. Type 1 is a tiling
        // pattern, whose cell is a content stream with resources to descend into; type 2 only
        // wraps a shading and adds no depth.
        int32_t type = 0;
        dict->FetchIntWithKey("PatternType", type);
        if (type == 1 && resolved.isStream()) {
            WalkNested(ioTracker, FM::ResourcesOfContent(dict), inDepth);
        } else if (type == 2) {
            StPdfElement shading;
            if (dict->FetchElementWithKey("Shading", shading, false))
                WalkShading(ioTracker, shading);
        }
    }

    // The document, structure and tally belong to the caller and must outlive the walk.
    LPdfPDFDoc& mDoc;
    BDocumentStructure& mStructure;
    pdfwalk::Tally& mTally;
    // Keys are the addresses of dictionary elements, so two dictionaries with equal contents count
    // as different ones.
    std::set<const void*> mSeenOnPage;
    // The dictionaries on the path from the page to the one being walked.
    std::set<const void*> mActive;
    // Kept across pages. The pointers lead to records held by mStructure, so those must stay in
    // place until the walk is over, through the merge at each page's end as well.
    std::unordered_map<std::string, BColourSpace*> mKnownSpaces; // by element description
};

// Reads the finished structure only, so it must run after the walk. A Separation space is counted
// twice, under its family and as a spot.
void CountRecords(const BDocumentStructure& inStructure, pdfwalk::Tally& ioTally) {
    std::set<std::string> iccIds;
    for (const auto& space : inStructure.colourSpaces) {
        const std::string_view family = BFamily::PdfName(space->family);
        ioTally.Count("records: colour spaces " +
                      (family.empty() ? std::string("unknown") : std::string(family)));
        if (space->family == BFamily::Separation)
            ioTally.Count("records: spots");
        // Profiles are told apart by the bytes of their ID, and those without one are left out.
        // Five ICCBased spaces that share two IDs between them give five colour spaces but two
        // identities.
        if (space->family == BFamily::ICCBased && space->iccProfile.HasID())
            iccIds.insert(std::string(reinterpret_cast<const char*>(space->iccProfile.id.data()),
                                      space->iccProfile.id.size()));
    }
    ioTally.Count("records: ICC identities", int64_t(iccIds.size()));
    for (const auto& font : inStructure.fonts) {
        ioTally.Count("records: fonts");
        ioTally.Count("records: fonts " + font->TypeName().str());
    }
    ioTally.Count("records: output intents", int64_t(inStructure.outputIntents.size()));
}

// ---- pdffonts -------------------------------------------------------------------

// pdffonts' type column: the font type table indexes it may stand for (the
// table follows the font dictionary's Subtype, pdffonts the program it
// finds), and whether it names an OpenType program.
struct MappedType {
    std::vector<int32_t> types;
    bool openType = false;
};

// Takes the suffix off first so that the rest compares as a plain type. "Type 1C (OT)" becomes
// "Type 1C" with openType set and accepts eType1, eMMType1 and, by the last rule, eTrueType. Text
// that fits no case, such as "unknown", accepts only eUndefined.
MappedType MapPdfFontsType(std::string inType) {
    MappedType mapped;
    const std::string ot = " (OT)";
    if (inType.size() > ot.size() &&
        inType.compare(inType.size() - ot.size(), ot.size(), ot) == 0) {
        mapped.openType = true;
        inType.resize(inType.size() - ot.size());
    }
    if (inType == "Type 1" || inType == "Type 1C")
        mapped.types = {BFont::eType1, BFont::eMMType1};
    else if (inType == "Type 3")
        mapped.types = {BFont::eType3};
    else if (inType == "TrueType")
        mapped.types = {BFont::eTrueType};
    else if (inType == "CID Type 0" || inType == "CID Type 0C")
        mapped.types = {BFont::eCIDFontType0};
    else if (inType == "CID TrueType")
        mapped.types = {BFont::eCIDFontType2};
    else
        mapped.types = {BFont::eUndefined};
    // An OpenType program may hold CFF outlines under any simple Subtype.
    if (mapped.openType && inType == "Type 1C")
        mapped.types.push_back(BFont::eTrueType);
    return mapped;
}

// Looks only at the length and the plus sign in seventh place: "ABCDEF+Foo" gives "Foo", while
// "ABCDEF+" has nothing after the prefix and is returned whole.
std::string NameWithoutPrefix(const std::string& inName) {
    if (inName.size() > 7 && inName[6] == '+')
        return inName.substr(7);
    return inName;
}

// Their order here does not matter, since ParseRow compares where the matches start and end. A row
// holding none of them fails to parse and is reported as unreadable.
const char* const kPdfFontsTypes[] = {
    "CID TrueType (OT)", "CID Type 0C (OT)", "TrueType (OT)", "Type 1C (OT)",
    "CID TrueType",      "CID Type 0C",      "CID Type 0",    "TrueType",
    "Type 1C",           "Type 1",           "Type 3",        "unknown"};

bool ParseRow(const std::string& inLine, pdfwalk::PdfFontsRow& outRow) {
    std::istringstream words(inLine);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;)
        tokens.push_back(word);
    // The shortest row has eight words: name, type, encoding, three yes/no flags, object number
    // and generation. Names and types may contain blanks, so the fixed columns are counted from
    // the right: the generation is last, the subset flag fourth from the end and the embedded flag
    // fifth.
    if (tokens.size() < 8)
        return false;
    const size_t n = tokens.size();
    outRow.generation = std::atoi(tokens[n - 1].c_str());
    outRow.objectNumber = std::atoi(tokens[n - 2].c_str());
    outRow.subset = tokens[n - 4] == "yes";
    outRow.embedded = tokens[n - 5] == "yes";
    // Name, type and encoding come before: the type is the rightmost known
    // type text standing between blanks (names may be wider than their
    // column and push the others to the right).
    // Of the texts ending at the same place the longest wins ("CID
    // TrueType" over "TrueType").
    size_t typeAt = std::string::npos, typeEnd = 0;
    const char* type = nullptr;
    for (const char* candidate : kPdfFontsTypes) {
        // The blanks on both sides keep "Type 1" from matching inside "Type 1C". With the suffix
        // present, " TrueType (OT) " ends further right than " TrueType " and so wins.
        const std::string padded = std::string(" ") + candidate + " ";
        const size_t at = inLine.rfind(padded);
        if (at == std::string::npos)
            continue;
        const size_t end = at + padded.size();
        if (type == nullptr || end > typeEnd || (end == typeEnd && at < typeAt)) {
            typeAt = at;
            typeEnd = end;
            type = candidate;
        }
    }
    if (type == nullptr)
        return false;
    outRow.type = type;
    outRow.name = inLine.substr(0, typeAt);
    while (!outRow.name.empty() && outRow.name.back() == ' ')
        outRow.name.pop_back();
    return true;
}

} // namespace

void pdfwalk::SetRecordsFontCheck(const std::string& inPath, const std::string& inPassword) {
    gFontCheckPath = inPath;
    gFontCheckPassword = inPassword;
}

// The walk object lives for this one call, and with it the cache of pointers into ioStructure.
void pdfwalk::RecordDocument(LPdfPDFDoc& ioDoc, BDocumentStructure& ioStructure, Tally& ioTally) {
    RecordsWalk(ioDoc, ioStructure, ioTally).Run();
}

void pdfwalk::WalkRecordsLayer(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    BDocumentStructure structure;
    RecordDocument(ioDoc, structure, ioTally);
    CountRecords(structure, ioTally);
    if (gFontCheckPath.empty())
        return;
    std::vector<PdfFontsRow> rows;
    std::string error;
    // Without a readable table there is nothing to compare, so the reason becomes a single failure
    // and the records counted above stand. Rows gathered before the reading failed are not used.
    if (!ReadPdfFonts(gFontCheckPath, rows, error, gFontCheckPassword)) {
        ioTally.Fail("records: pdffonts " + error);
        return;
    }
    const std::vector<std::string> differences = CompareFontRecords(structure, rows);
    ioTally.Count("records: pdffonts rows", int64_t(rows.size()));
    for (const std::string& difference : differences) {
        std::fprintf(stderr, "pdf-walk: font: %s\n", difference.c_str());
        // The kind of difference: the text after the object number.
        const size_t colon = difference.find(": ");
        const std::string rest =
            colon == std::string::npos ? difference : difference.substr(colon + 2);
        // Keeps only the first word, so that equal kinds add up whatever the object: "object 12 0:
        // type Type1 against TrueType" is counted under "type". The full text has gone to stderr.
        ioTally.Fail("records: font differs from pdffonts: " + rest.substr(0, rest.find(' ')));
    }
}

bool pdfwalk::ReadPdfFonts(const std::string& inPath, std::vector<PdfFontsRow>& outRows,
                           std::string& outError, const std::string& inPassword) {
    // The password goes to the tool as an argument: test files only.
    std::vector<std::string> argv = {"pdffonts"};
    if (!inPassword.empty())
        argv.insert(argv.end(), {"-upw", inPassword});
    argv.push_back(inPath);
    const pdfroundtrip::ProgramResult run = pdfroundtrip::RunProgram(argv);
    if (!run.started) {
        outError = "not installed";
        return false;
    }
    if (run.exitCode != 0) {
        outError = "failed";
        return false;
    }
    std::istringstream lines(run.output);
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        if (!table) {
            // Skips the column titles up to and including the dashed rule; rows start on the line
            // after it.
            table = line.rfind("-----", 0) == 0;
            continue;
        }
        PdfFontsRow row;
        // Parsing is tried first, so a message is dropped only when it does not read as a row.
        // Other lines that do not parse are kept under a marker type, which CompareFontRecords
        // turns into a difference.
        if (ParseRow(line, row))
            outRows.push_back(row);
        else if (line.rfind("Syntax", 0) != 0 && line.rfind("Internal", 0) != 0 && !line.empty())
            outRows.push_back(PdfFontsRow{line, "unreadable row"});
    }
    // Output that just fills the limit cannot be told from output that was cut there, so it is
    // refused too; a short table would make fonts look extra.
    if (run.output.size() >= pdfroundtrip::kMaxProgramOutput) {
        outError = "output cut";
        return false;
    }
    return true;
}

std::vector<std::string> pdfwalk::CompareFontRecords(const BDocumentStructure& inStructure,
                                                     const std::vector<PdfFontsRow>& inRows) {
    std::vector<std::string> differences;
    // Indexes of the records that some row has claimed; what is left over at the end is reported
    // as extra.
    std::set<int32_t> matched;
    for (const PdfFontsRow& row : inRows) {
        const std::string object =
            "object " + std::to_string(row.objectNumber) + " " + std::to_string(row.generation);
        const int32_t* index = inStructure.fontKeyIndex.Find(std::to_string(row.objectNumber) +
                                                             " " + std::to_string(row.generation));
        // Tested before the index is used, because such a row carries no object number of its own,
        // only the defaults 0 and 0.
        if (row.type == "unreadable row") {
            differences.push_back("row: unreadable " + row.name);
            continue;
        }
        if (index == nullptr || *index < 0 || size_t(*index) >= inStructure.fonts.size()) {
            differences.push_back(object + ": missing " + row.name);
            continue;
        }
        matched.insert(*index);
        const BFont& font = *inStructure.fonts[size_t(*index)];
        const std::string name = font.name.str();
        // A font that pdffonts lists as "[none]" must have a record with a made-up name, which
        // starts with "Unnamed font #". Any other name is compared after its subset prefix is
        // taken off, so the record's name is expected without one.
        if (row.name == "[none]" ? name.rfind("Unnamed font #", 0) != 0
                                 : NameWithoutPrefix(row.name) != name)
            differences.push_back(object + ": name " + name + " against " + row.name);
        if (font.subset != row.subset)
            differences.push_back(object + ": subset " + std::to_string(font.subset));
        if (font.embedded != row.embedded)
            differences.push_back(object + ": embedded " + std::to_string(font.embedded));
        const MappedType mapped = MapPdfFontsType(row.type);
        if (std::find(mapped.types.begin(), mapped.types.end(), font.type) == mapped.types.end())
            differences.push_back(object + ": type " + font.TypeName().str() + " against " +
                                  row.type);
        if (mapped.openType != font.openType)
            differences.push_back(object + ": opentype " + std::to_string(font.openType) +
                                  " against " + row.type);
    }
    // Relies on a record's number being its position in fonts, since matched holds positions.
    for (const auto& font : inStructure.fonts)
        if (!matched.count(font->number))
            differences.push_back("record " + std::to_string(font->number) + ": extra " +
                                  font->name.str());
    return differences;
}
