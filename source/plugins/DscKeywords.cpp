/*
 * Maps comment keywords to small numbers. One static table of texts is expanded at load time into
 * a vector, a hash index from text to position, and a set of second bytes. The dscread functions
 * hand out the index and the byte set; the dsc functions hand out the vector and a lookup for
 * ustring tokens that goes through the same index. The prefix comparison stands apart and does not
 * use the table.
 */
#include "plugins/DscReading.h"
#include "plugins/PSCommentParser.h"

#include <unordered_map>

namespace {

// The position of an entry is the number lookUp returns for it: "%%+" is 0 and "%%BeginBinary:" is
// 1. Inserting or moving an entry renumbers the ones behind it, so code that compares with fixed
// numbers must follow. A colon is part of the text: "%%Title" without it is not found.
const char* const kKeywords[] = {
    "%%+",
    "%%BeginBinary:",
    "%%BeginData:",
    "%%BeginDocument:",
    "%%BeginFont:",
    "%%BeginICCProfile:",
    "%%BeginObject:",
    "%%BeginResource:",
    "%%BeginSetup",
    "%%BlackPlate:",
    "%%BoundingBox:",
    "%%CMYKCustomColor:",
    "%%CMYKProcessColor:",
    "%%Creator:",
    "%%CyanPlate:",
    "%%DocumentCustomColors:",
    "%%DocumentData:",
    "%%DocumentFonts:",
    "%%DocumentNeededFonts:",
    "%%DocumentNeededResources:",
    "%%DocumentProcessColors:",
    "%%DocumentSuppliedFonts:",
    "%%DocumentSuppliedResources:",
    "%%EOF",
    "%%EndBinary",
    "%%EndComments",
    "%%EndDocument",
    "%%EndFont",
    "%%EndObject",
    "%%EndResource",
    "%%EndSetup",
    "%%HiResBoundingBox:",
    "%%LanguageLevel:",
    "%%MagentaPlate:",
    "%%PlateFile:",
    "%%TSColorStyle:",
    "%%TSColorStyleLiteralName:",
    "%%TSHighest_C_Percentage:",
    "%%TSHighest_K_Percentage:",
    "%%TSHighest_M_Percentage:",
    "%%TSHighest_Y_Percentage:",
    "%%TSOperatorID:",
    "%%TSPrintFormat:",
    "%%RGBCustomColor:",
    "%%Title:",
    "%%YellowPlate:",
    "%/Adobe_desc",
    "%AI5_BeginRaster",
    "%AI5_EndRaster",
    "%ALDImageColor:",
    "%ALDImageColorType:",
    "%ALDImageCropRect:",
    "%ALDImageDimensions:",
    "%ALDImageFileName:",
    "%ALDImagePosition:",
    "%ALDImageResolution:",
    "%ALDImageTint:",
    "%ALDImageType:",
    "%BeginImageDetails:",
    "%BeginPhotoshop:",
    "%EndPhotoshop",
    "%ImageData:",
    "%MVImageData:",
    "%MVImageForOPI:",
    "%MVSharedData:",
    "%MVTagDate:",
    "%TSIPreviewLocation:",
    "%ZVNBeginComments:",
    "%ZVNBogusColour:",
    "%ZVNCBounds:",
    "%ZVNCBoundsX:",
    "%ZVNCColour:",
    "%ZVNCColourSpace:",
    "%ZVNCCustomScreen",
    "%ZVNCExtraError:",
    "%ZVNCExtraWarning:",
    "%ZVNCFlag:",
    "%ZVNCFont:",
    "%ZVNCFontEmbedded:",
    "%ZVNCFrameWidth:",
    "%ZVNCImageEncoding:",
    "%ZVNCInkWeight:",
    "%ZVNCIsMVImage:",
    "%ZVNCNonPropScaled",
    "%ZVNCFLORNExpired",
    "%ZVNCResolution:",
    "%ZVNCTextOverflow",
    "%ZVNCisDCS",
    "%ZVNCommentEncoding:",
    "%ZVNComponent:",
    "%ZVNComponentBegin:",
    "%ZVNComponentEnd:",
    "%ZVNComponentID:",
    "%ZVNContainsMVImages",
    "%ZVNDestinationStart",
    "%ZVNDistillerStuff:",
    "%ZVNDocumentFormat:",
    "%ZVNDocumentLocation:",
    "%ZVNEndComments:",
    "%ZVNFontLocation:",
    "%ZVNFrameInset:",
    "%ZVNHasBleed",
    "%ZVNHighest_CMYK_Percentages:",
    "%ZVNIntendedBounds:",
    "%ZVNJBleed:",
    "%ZVNJColumns:",
    "%ZVNJCountry:",
    "%ZVNJDepth:",
    "%ZVNJOperator:",
    "%ZVNJPages:",
    "%ZVNJPublication:",
    "%ZVNJPublisher:",
    "%ZVNJSection:",
    "%ZVNJStatus:",
    "%ZVNJStyle:",
    "%ZVNJWidth:",
    "%ZVNNamedSize:",
    "%ZVNScaleAndTranslate",
    "%ZVNSpotColourName:",
    "%ZVNWarning:",
    "",
};

struct KeywordIndex {
    std::vector<ustring> table;
    // The keys view the literals in kKeywords, which live as long as the program, and not the
    // strings in table, which may move as the vector grows.
    std::unordered_map<std::string_view, std::int32_t> index;
    std::array<bool, 256> secondBytes{};

    KeywordIndex() {
        for (const char* keyword : kKeywords)
            table.emplace_back(keyword);
        // Stops before the last entry, which so has a place in the table but is found by no token.
        // A text listed twice would keep its first position, since emplace does not replace.
        for (std::size_t i = 0; i + 1 < table.size(); ++i) {
            index.emplace(std::string_view(kKeywords[i]), static_cast<std::int32_t>(i));
            // The cast keeps a byte above 127 from becoming a negative subscript. The table as it
            // stands marks nine bytes: % / A B E I M T Z.
            secondBytes[static_cast<unsigned char>(kKeywords[i][1])] = true;
        }
    }
};

// Built when the program is loaded, only read afterwards.
const KeywordIndex gKeywords;

} // namespace

namespace dscread {

std::int32_t lookUp(std::string_view token) {
    const auto found = gKeywords.index.find(token);
    return found == gKeywords.index.end() ? -1 : found->second;
}

const std::array<bool, 256>& keywordSecondBytes() {
    return gKeywords.secondBytes;
}

} // namespace dscread

namespace dsc {

const std::vector<ustring>& keywordTable() {
    return gKeywords.table;
}

std::int32_t findKeyword(const ustring& token) {
    return dscread::lookUp(token.view());
}

// Folds only A to Z, whatever the locale; other bytes must be equal. An empty name matches any
// token, and a token shorter than the name is refused before the loop could index past its end.
bool startsWithNoCase(std::string_view token, std::string_view name) {
    if (token.size() < name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(token[i]) != lower(name[i]))
            return false;
    }
    return true;
}

} // namespace dsc
