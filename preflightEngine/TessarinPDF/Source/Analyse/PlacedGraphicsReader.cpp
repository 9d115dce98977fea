// The reader of a layout plug-in's report of placed graphics.
#include "Analyse/PlacedGraphicsReader.h"

#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Analyse/ICCProfileIdentity.h"
#include "Analyse/PlacedGraphicsChecks.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <algorithm>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// The check keys of each fact group, in group order; an empty entry ends a
// group and moves to the next group's bit, and the list ends at "NoWorries".
constexpr const char* kFactGroupKeys[] = {
    "PlacedGraphicIsDCS1Format",
    "PlacedGraphicIsDCS2SingleFormat",
    "PlacedGraphicIsDCS2MultiFormat",
    "PlacedGraphicIsGenericEPSFormat",
    "PlacedGraphicIsGenericPDFFormat",
    "PlacedGraphicIsPhotoshopEPSFormat",
    "PlacedGraphicIsTIFFFormat",
    "PlacedGraphicIsPhotoshopNativeFormat",
    "PlacedGraphicIsJPEGFormat",
    "PlacedGraphicIsBMPFormat",
    "",
    "PlacedRGBGraphicDoesNotHaveAProfile",
    "PlacedGrayscaleGraphicDoesNotHaveAProfile",
    "PlacedCMYKGraphicDoesNotHaveAProfile",
    "PlacedCMYKGraphicProfileMatchesCustom",
    "PlacedCMYKGraphicProfileDoesNotMatchCustom",
    "",
    "PlacedGraphicIsGrayscale",
    "PlacedGraphicIsRGB",
    "PlacedGraphicIsCMYK",
    "PlacedGraphicIsLab",
    "",
    "PlacedGraphicIsJPEGCompressed",
    "",
    "PlacedGraphicContainsSpots",
    "",
    "PlacedImageResTooHighContone",
    "PlacedImageResTooLowContone",
    "PlacedImageResTooHighBitmap",
    "PlacedImageResTooLowBitmap",
    "",
    "NoWorries",
};

// The font checks whose being enabled makes an ignored unknown font type
// worth a problem of its own (with the override details).
constexpr const char* kFontKnownTypeKeys[] = {
    "FontStatusNotAvailable",      "FontStatusFauxed",
    "FontStatusSubstituted",       "Type1FontUsedInLayout",
    "TrueTypeFontUsedInLayout",    "CIDFontUsedInLayout",
    "BitmapFontUsedInLayout",      "OpenTypeCFFFontUsedInLayout",
    "OpenTypeCIDFontUsedInLayout", "OpenTypeTrueTypeFontUsedInLayout",
};

// One row from a text in the report to the check it raises. The tables are matched exactly,
// including case.
struct TextToKey {
    const char* text;
    const char* key; // nullptr: the text selects nothing
};

// EPS has no row because ReadPlacedFacts passes it to ReadEpsFacts.
constexpr TextToKey kFormatKeys[] = {
    {"TIFF", "PlacedGraphicIsTIFFFormat"},
    {"JPEG", "PlacedGraphicIsJPEGFormat"},
    {"BMP", "PlacedGraphicIsBMPFormat"},
    {"PDF", "PlacedGraphicIsGenericPDFFormat"},
    {"PSD", "PlacedGraphicIsPhotoshopNativeFormat"},
};

// Raised in addition to the Photoshop or generic EPS check, not instead of it.
constexpr TextToKey kEpsStyleKeys[] = {
    {"DCS1", "PlacedGraphicIsDCS1Format"},
    {"DCS2Multiple", "PlacedGraphicIsDCS2MultiFormat"},
    {"DCS2Single", "PlacedGraphicIsDCS2SingleFormat"},
};

// "Undefined" has no row, as ReadFonts handles it before the lookup.
constexpr TextToKey kFontTypeKeys[] = {
    {"Type1", "Type1FontUsedInLayout"},
    {"TrueType", "TrueTypeFontUsedInLayout"},
    {"CID", "CIDFontUsedInLayout"},
    {"Bitmap", "BitmapFontUsedInLayout"},
    {"OCF", nullptr},
    {"OpenTypeCFF", "OpenTypeCFFFontUsedInLayout"},
    {"OpenTypeCID", "OpenTypeCIDFontUsedInLayout"},
    {"OpenTypeTrueType", "OpenTypeTrueTypeFontUsedInLayout"},
};

constexpr TextToKey kFontStatusKeys[] = {
    {"Installed", nullptr},
    {"NotAvailable", "FontStatusNotAvailable"},
    {"Fauxed", "FontStatusFauxed"},
    {"Substituted", "FontStatusSubstituted"},
};

// Null stands both for a row that selects nothing and for a text without a row, so callers need a
// single test.
template <size_t N> const char* KeyFor(const TextToKey (&inTable)[N], const ustring& inText) {
    for (const TextToKey& entry : inTable)
        if (inText == entry.text)
            return entry.key;
    return nullptr;
}

// This helper and the two below read the first value of a field and fall back to empty, false or
// 0. Callers therefore cannot tell a missing field from one with that value.
ustring StringField(const umessage& inRecord, const char* inName) {
    return inRecord.string_or(inName, 0, ustring());
}

bool BoolField(const umessage& inRecord, const char* inName) {
    bool value = false;
    return inRecord.get_bool(inName, 0, value) && value;
}

// A missing "page", for example, reads as 0, the first page.
int IntField(const umessage& inRecord, const char* inName) {
    return inRecord.int_or(inName, 0, 0);
}

// The model family of a placed graphic's "CS"; Unknown for any other text.
uint32_t PlacedFamily(const ustring& inName) {
    if (inName == "DeviceGray")
        return BFamily::DeviceGray;
    if (inName == "DeviceRGB")
        return BFamily::DeviceRGB;
    if (inName == "DeviceCMYK")
        return BFamily::DeviceCMYK;
    if (inName == "Lab")
        return BFamily::Lab;
    // Unknown keeps ReadPlacedFacts from adding a colour space, and without one the colour facts
    // are skipped.
    return BFamily::Unknown;
}

// What a path from the report names.
enum class PathKind { kNone, kRegularFile, kRelative, kNotRegular };

// Only an absolute path is looked at (a relative one would depend on the
// folder the program runs in), and only with stat, which never opens the
// file: a FIFO would block its reader and a device may never end.
PathKind KindOfPath(const ustring& inPath) {
    // An empty path is treated like a missing file, for which UsableFile gives no warning.
    if (inPath.empty())
        return PathKind::kNone;
    const std::string native = UFileSpecCore::from_absolute(inPath).native_path();
    // A path that is not absolute ends up with an empty native path here.
    if (native.empty())
        return PathKind::kRelative;
    struct stat info {};
    // Any failure of stat counts as nothing there, be it a missing file or a folder that may not
    // be searched. Because stat follows symbolic links, a link to a regular file passes as one.
    if (::stat(native.c_str(), &info) != 0)
        return PathKind::kNone;
    return S_ISREG(info.st_mode) ? PathKind::kRegularFile : PathKind::kNotRegular;
}

} // namespace

// The checks are held by reference and have to outlive the reader.
PlacedGraphicsReader::PlacedGraphicsReader(PlacedGraphicsChecks& inChecks, const umessage& inReport)
    : mChecks(inChecks), mReport(inReport) {}

// FindKnownFacts must come first, since ReadPlacedFacts compares each placed graphic with
// mKnownFacts. A protocol mismatch does not stop the reading; it is reported after the items and
// fonts.
void PlacedGraphicsReader::Read() {
    FindKnownFacts();
    ReadPageItems();
    ReadFonts();
    if (BoolField(mReport, "protocolMismatch"))
        mChecks.ReportDocumentProblem("WrongPluginVersion");
}

// A key without a setting in this run counts as disabled, just like one set to ignore.
bool PlacedGraphicsReader::CheckEnabled(std::string_view inKey) const {
    int32_t severity = 0;
    return mChecks.SettingSeverity(inKey, severity) && severity != 1;
}

// Builds the mask of fact groups that at least one enabled check needs. The bit starts at
// kFactFormat and moves up at each empty entry, so the order of the groups in the table has to
// follow the order of the fact bits: the third group, which starts with PlacedGraphicIsGrayscale,
// gets kFactFormat << 2.
void PlacedGraphicsReader::FindKnownFacts() {
    mKnownFacts = 0;
    int32_t bit = kFactFormat;
    for (const char* key : kFactGroupKeys) {
        const std::string_view text(key);
        // Tested before the lookup, so the end mark is not taken for a check.
        if (text == "NoWorries")
            break;
        if (text.empty()) {
            bit <<= 1;
            continue;
        }
        // One enabled check is enough to set the group's bit. The profile checks are split by
        // colour space, so they need the colour type as well.
        if (CheckEnabled(text))
            mKnownFacts |= bit == kFactProfile ? (kFactProfile | kFactColourType) : bit;
    }
}

// Warns only about a path that was given but cannot be used. An empty or missing one returns false
// silently, because the callers report that case with checks of their own. The warning quotes
// mEntryIndex, which ReadPageItems sets for each entry.
bool PlacedGraphicsReader::UsableFile(const ustring& inPath, const char* inField) {
    const char* refusal = nullptr;
    switch (KindOfPath(inPath)) {
    case PathKind::kRegularFile:
        return true;
    case PathKind::kNone:
        return false;
    case PathKind::kRelative:
        refusal = "is not an absolute path";
        break;
    case PathKind::kNotRegular:
        refusal = "is not a regular file";
        break;
    }
    Warn(ustring::format("page item %llu: \"%s\" %s: %s", (unsigned long long)mEntryIndex, inField,
                         refusal, inPath.c_str()));
    return false;
}

// Counts all warnings but logs and keeps only the first kMaxKeptWarnings of them. The next one
// logs a single notice; comparing the running count rather than the list's size keeps that notice
// from repeating.
void PlacedGraphicsReader::Warn(const ustring& inText) {
    ++mWarningCount;
    if (mWarnings.size() < kMaxKeptWarnings) {
        TS_LOG_WARN("PlacedGraphicsReader") << inText.view();
        mWarnings.push_back(inText);
    } else if (mWarningCount == kMaxKeptWarnings + 1) {
        TS_LOG_WARN("PlacedGraphicsReader") << "further warnings of the report are only counted";
    }
}

// Adds one item to the model for each entry with a valid page. A report without a structure adds
// nothing, and the loop ends at the first index that has no entry, while an empty entry is only
// passed over.
void PlacedGraphicsReader::ReadPageItems() {
    std::shared_ptr<umessage> structure;
    if (!mReport.get_message_ptr("structure", 0, structure) || !structure)
        return;
    BDocumentStructure& model = mChecks.Structure();
    std::shared_ptr<umessage> entry;
    for (uint64_t index = 0; structure->get_message_ptr("pageItems", index, entry); ++index) {
        if (!entry)
            continue;
        mEntryIndex = index;
        // An item of a page the document does not have could never be shown
        // or reported; such entries are skipped.
        const int page = IntField(*entry, "page");
        // Depends on the model's page count being set before the report is read; with a count of
        // 0, all entries are skipped.
        if (page < 0 || page >= model.pageCount) {
            Warn(ustring::format("page item %llu: page %d lies outside the document of %d "
                                 "pages; entry skipped",
                                 (unsigned long long)index, page, int(model.pageCount)));
            continue;
        }
        const ustring type = StringField(*entry, "type");
        const bool placed = type == "placed";

        std::shared_ptr<BPageItem> item;
        // The cast further down relies on this type being made for exactly the entries that are
        // "placed".
        if (placed)
            item = std::make_shared<BPlacedGraphic>();
        else
            item = std::make_shared<BPageItem>();
        // The model shares ownership of the item before the checks receive a reference to it.
        model.pageItems.push_back(item);
        if (type == "txt")
            item->kind = kItemTextRun;
        else if (placed)
            item->kind = kItemPlacedGraphic;
        else
            item->kind = kItemVector;
        item->pageIndex = page;

        double v[6] = {1, 0, 0, 1, 0, 0};
        static const char* const kPaths[6] = {"m/v[0]", "m/v[1]", "m/v[2]",
                                              "m/v[3]", "m/v[4]", "m/v[5]"};
        for (int i = 0; i < 6; ++i)
            entry->get_double_at_path(kPaths[i], v[i]);
        const tsu::Matrix2D placement(v[0], v[1], v[2], v[3], v[4], v[5]);
        item->SetMatrix(&placement);
        // The item is a unit square and the matrix carries its real extent. Values of 200, 0, 0,
        // 100, 50, 60 place it from (50, 60) to (250, 160).
        item->width = 1;
        item->height = 1;

        ustring problem;
        // The report may name check keys directly, for items of any type. They are passed on as
        // they come, and the checks decide whether a problem is recorded.
        for (uint64_t p = 0; entry->get_string("problems", p, problem); ++p)
            if (!problem.empty())
                mChecks.ReportSimpleProblem(problem.view(), *item);

        if (placed) {
            auto& graphic = static_cast<BPlacedGraphic&>(*item);
            // Must be set before the call below, which reads its facts from the item's own entry.
            graphic.entry = *entry;
            ReadPlacedFacts(graphic);
        }
    }
}

// Without a usable file the format and colour space are not read, so the colour facts drop out
// too. The profile and resolution facts depend only on what the entry says it can know.
void PlacedGraphicsReader::ReadPlacedFacts(BPlacedGraphic& ioItem) {
    const ustring file = ioItem.File();
    const bool fileFound = UsableFile(file, "file");
    if (!fileFound) {
        mChecks.ReportProblem("PlacedGraphicMissing", ioItem, file);
    } else {
        const ustring format = ioItem.GraphicFormat();
        if (format == "EPS")
            ReadEpsFacts(ioItem);
        else if (const char* key = KeyFor(kFormatKeys, format))
            mChecks.ReportSimpleProblem(key, ioItem);
        const uint32_t family = PlacedFamily(ioItem.ColourSpaceName());
        if (family != BFamily::Unknown)
            ioItem.colourSpace = mChecks.Structure().AddPlacedColourSpace(family);
    }

    const int knowables = IntField(ioItem.entry, "knowables");
    // Tests for facts that enabled checks need but the entry cannot supply. Needed bits 0101
    // against knowables 0001 leave 0100, so the problem is reported. A missing "knowables" reads
    // as 0, and then any needed fact raises it.
    if ((mKnownFacts & ~knowables) != 0)
        mChecks.ReportSimpleProblem("PlacedGraphicFormatIsUnsupported", ioItem);
    if (knowables & kFactProfile)
        ReadProfileFacts(ioItem);
    if (ioItem.colourSpace)
        ReadColourFacts(ioItem);
    if (knowables & kFactResolution)
        ReadResolutionFacts(ioItem, fileFound);
}

// Can report up to three problems for one file: its DCS style if it has a known one, Photoshop or
// generic EPS, and spot colours.
void PlacedGraphicsReader::ReadEpsFacts(BPlacedGraphic& ioItem) {
    if (const char* key = KeyFor(kEpsStyleKeys, ioItem.EpsStyle()))
        mChecks.ReportSimpleProblem(key, ioItem);
    mChecks.ReportSimpleProblem(ioItem.IsPhotoshop() ? "PlacedGraphicIsPhotoshopEPSFormat"
                                                     : "PlacedGraphicIsGenericEPSFormat",
                                ioItem);
    if (BoolField(ioItem.entry, "containsSpot")) {
        const ustring file = ioItem.File();
        // The detail text is the file's name without its folders; a path of one or two characters
        // is used as it stands.
        const ustring name = file.size() > 2 ? UFileSpecCore(file).name(true) : file;
        mChecks.ReportProblem("PlacedGraphicContainsSpots", ioItem, name);
    }
}

// Without a usable profile file the identity stays empty, and the checks for a missing profile
// apply. JPEG compression is reported here as well, so it depends on the same knowables bit.
void PlacedGraphicsReader::ReadProfileFacts(BPlacedGraphic& ioItem) {
    const ustring iccPath = StringField(ioItem.entry, "iccPath");
    ICCProfileIdentity profile;
    const bool hasProfile = UsableFile(iccPath, "iccPath");
    if (hasProfile)
        profile = ICCProfileIdentity::FromFile(UFileSpecCore(iccPath));

    const ustring space = ioItem.ColourSpaceName();
    const bool mono = mChecks.ColourStyle() == "mono";
    bool matches = true;
    // Compares only where graphic and job are of the same kind: a grey graphic in a mono job, or
    // any other graphic in a colour job. In the remaining cases, and when the process profile is
    // empty, the initial true stands.
    if ((space == "DeviceGray") == mono) {
        const ICCProfileIdentity process = mChecks.ProcessProfile();
        if (!process.IsEmpty())
            matches = process.id == profile.id;
    }

    if (StringField(ioItem.entry, "comp") == "JPEG")
        mChecks.ReportSimpleProblem("PlacedGraphicIsJPEGCompressed", ioItem);
    // With a profile, only a CMYK graphic in a job that is not mono gets a report. Without one,
    // the colour space picks the check, and Lab or an unknown space gets none.
    if (hasProfile) {
        if (space == "DeviceCMYK" && !mono)
            mChecks.ReportSimpleProblem(matches ? "PlacedCMYKGraphicProfileMatchesCustom"
                                                : "PlacedCMYKGraphicProfileDoesNotMatchCustom",
                                        ioItem);
    } else if (space == "DeviceGray") {
        mChecks.ReportSimpleProblem("PlacedGrayscaleGraphicDoesNotHaveAProfile", ioItem);
    } else if (space == "DeviceRGB") {
        mChecks.ReportSimpleProblem("PlacedRGBGraphicDoesNotHaveAProfile", ioItem);
    } else if (space == "DeviceCMYK") {
        mChecks.ReportSimpleProblem("PlacedCMYKGraphicDoesNotHaveAProfile", ioItem);
    }
}

// Needs the item's colour space to be set, which ReadPlacedFacts tests before calling. The inks
// are reported independently, so one graphic can raise several problems.
void PlacedGraphicsReader::ReadColourFacts(BPlacedGraphic& ioItem) {
    InksUsed inks;
    std::vector<ustring> spots;
    ioItem.colourSpace->WhatInksUsed(inks, spots);
    if (inks.deviceGray)
        mChecks.ReportSimpleProblem("PlacedGraphicIsGrayscale", ioItem);
    if (inks.deviceRGB)
        mChecks.ReportSimpleProblem("PlacedGraphicIsRGB", ioItem);
    if (inks.deviceCMYK)
        mChecks.ReportSimpleProblem("PlacedGraphicIsCMYK", ioItem);
    if (inks.lab)
        mChecks.ReportSimpleProblem("PlacedGraphicIsLab", ioItem);
    if (inks.spot)
        mChecks.ReportSimpleProblem("PlacedGraphicContainsSpots", ioItem);

    if (ioItem.GraphicFormat() != "EPS" || !ioItem.IsPhotoshop())
        return;
    // The first match wins, in the order grey, RGB, CMYK. A graphic with only Lab or spot inks has
    // no such check and ends here.
    const char* kind = inks.deviceGray   ? "Gray"
                       : inks.deviceRGB  ? "RGB"
                       : inks.deviceCMYK ? "CMYK"
                                         : nullptr;
    if (!kind)
        return;
    const bool pscm = BoolField(ioItem.entry, "PSCMUsed");
    // Puts the key together from its parts, for example PlacedCMYKPhotoshopEPSHasPSCM. A missing
    // "PSCMUsed" reads as false and selects the other ending.
    const std::string key = std::string("Placed") + kind +
                            (pscm ? "PhotoshopEPSHasPSCM" : "PhotoshopEPSDoesNotHavePSCM");
    mChecks.ReportSimpleProblem(key, ioItem);
}

void PlacedGraphicsReader::ReadResolutionFacts(BPlacedGraphic& ioItem, bool inFileFound) {
    ustring name = ioItem.File();
    if (inFileFound)
        name = UFileSpecCore(name).name(true);
    // The weaker direction decides: 300 and 150 are judged as 150. A missing value counts as 0 and
    // pulls the result down to 0.
    const double resolution = std::min(ioItem.entry.double_or("originalRes", 0, 0.0),
                                       ioItem.entry.double_or("originalRes", 1, 0.0));
    // Mask images are judged by the bitmap pair of keys, all others by the contone pair.
    const bool bitmap = BoolField(ioItem.entry, "mask");
    mChecks.CheckPlacedResolution(
        ioItem, bitmap ? "PlacedImageResTooLowBitmap" : "PlacedImageResTooLowContone",
        bitmap ? "PlacedImageResTooHighBitmap" : "PlacedImageResTooHighContone", resolution, name);
}

// The first enabled check settles the answer, as the rest depends only on the setting for the
// unknown type. That setting has to exist and be ignore; without it the result is false.
bool PlacedGraphicsReader::UnknownFontTypeOverride() const {
    for (const char* key : kFontKnownTypeKeys) {
        if (CheckEnabled(key)) {
            int32_t severity = 0;
            return mChecks.SettingSeverity("UnknownFontTypeUsedInLayout", severity) &&
                   severity == 1;
        }
    }
    return false;
}

// Type and status are judged separately, so a substituted TrueType font raises two problems and an
// installed one only the type problem. The override is worked out once, as it does not depend on
// the font.
void PlacedGraphicsReader::ReadFonts() {
    const bool unknownOverride = UnknownFontTypeOverride();
    BDocumentStructure& model = mChecks.Structure();
    std::shared_ptr<umessage> entry;
    for (uint64_t index = 0; mReport.get_message_ptr("fonts", index, entry); ++index) {
        if (!entry)
            continue;
        BFont* font = model.AddPlacedFont(*entry);
        const ustring name = font->name;
        // Reported even when the check itself is set to ignore; the details variant then tells the
        // checks that the override applies.
        if (font->fileType == "Undefined")
            mChecks.ReportFontProblem(
                "UnknownFontTypeUsedInLayout", *font, name,
                unknownOverride ? PlacedGraphicsChecks::kUnknownFontTypeOverride : 0);
        else if (const char* key = KeyFor(kFontTypeKeys, font->fileType))
            mChecks.ReportFontProblem(key, *font, name, 0);
        if (const char* key = KeyFor(kFontStatusKeys, font->status))
            mChecks.ReportFontProblem(key, *font, name, 0);
    }
}
