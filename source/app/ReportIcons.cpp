// The icons of the HTML check report: resource files inlined as SVG markup
// or PNG data URLs, and the icon keys of colour spaces and font types.
#include "app/ColourSpaceName.h"
#include "app/HtmlReport.h"

#include "utils/file/ResourceFolders.h"
#include "utils/string/TextHelpers.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {

// Icons are small; a larger file is no icon of ours.
constexpr std::uint64_t kMaxResourceBytes = 1 << 20;

// Fills bytes with a whole resource file. Validity, kind and size are checked before the file is
// opened; a file of exactly 1048576 bytes still passes. The callers below turn a false result into
// an empty string.
bool readResourceBytes(const ustring& name, std::string& bytes) {
    const UFileSpecCore path = find_localised_resource(name);
    if (!path.is_valid() || !path.is_file() || path.size() > kMaxResourceBytes)
        return false;
    std::ifstream in(path.native_path(), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Line ends inside an inlined SVG would split the report's one-line elements.
ustring withoutLineEnds(const ustring& text) {
    // Works on a copy and swaps characters one for one, so the length stays the same and a "\r\n"
    // becomes two spaces.
    ustring result(text);
    for (ustring::size_type i = 0; i < result.size(); ++i) {
        if (result[i] == '\n' || result[i] == '\r')
            result[i] = ' ';
    }
    return result;
}

// The names are compared exactly, including case, so "cyan" or any other spot name ends at the
// general "plates" key.
ustring separationKey(const ustring& spot) {
    if (spot == "All")
        return "registrationColour";
    if (spot == "Cyan")
        return "plateC";
    if (spot == "Magenta")
        return "plateM";
    if (spot == "Yellow")
        return "plateY";
    if (spot == "Black")
        return "plateK";
    return "plates";
}

// Looks through Indexed and ICCBased spaces to the space beneath them, by recursion: an Indexed
// space over an ICCBased one over DeviceCMYK gives "cmykColour".
ustring colourSpaceIconKeyOf(const umessage& structure, const AnalysisColourSpace& space,
                             ColourSpaceLinkWalk& walk) {
    const ustring family = space.family();
    if (family == "Indexed" || family == "ICCBased") {
        const AnalysisColourSpace base = walk.follow(space.baseSpace(structure));
        // An empty base means there is nothing further to follow. Such an Indexed or ICCBased
        // space matches none of the families below and gets "patternColour".
        if (!base.empty()) {
            ustring key = colourSpaceIconKeyOf(structure, base, walk);
            // Pairs with the follow above and comes after the recursion, because the nested calls
            // use the same walk.
            walk.leave();
            return key;
        }
    }
    if (family == "DeviceGray" || family == "CalGray")
        return "greyColour";
    if (family == "DeviceRGB" || family == "CalRGB")
        return "rgbColour";
    if (family == "DeviceCMYK")
        return "cmykColour";
    if (family == "Lab")
        return "labColour";
    if (family == "Separation")
        return separationKey(space.spot());
    if (family == "DeviceN")
        return "plates";
    return "patternColour";
}

} // namespace

// A file that is missing, too large or unreadable gives the same empty text as an empty file;
// prepared() takes that as the sign to use the PNG.
ustring readResourceText(const ustring& name) {
    std::string bytes;
    return readResourceBytes(name, bytes) ? ustring(std::string_view(bytes)) : ustring();
}

ustring readResourceBase64(const ustring& name) {
    std::string bytes;
    return readResourceBytes(name, bytes) ? base64_encode(bytes.data(), bytes.size()) : ustring();
}

// Each key is read from disk once and the outcome is kept in mIcons, even when neither file was
// found. In that case the stored tag is empty and stays so for the life of this object.
const ReportIcons::Prepared& ReportIcons::prepared(const ustring& key) {
    auto found = mIcons.find(key);
    if (found != mIcons.end())
        return found->second;
    Prepared icon;
    const ustring text = withoutLineEnds(readResourceText(key + ".svg"));
    const ustring::size_type start = text.find("<svg");
    // The search for ">" begins at the element, so the end of an XML declaration before it is not
    // taken for the end of the svg tag.
    const ustring::size_type end = start == ustring::npos ? ustring::npos : text.find(">", start);
    if (!text.empty() && end != ustring::npos) {
        // Whatever stands before the element (an XML declaration, comments)
        // is dropped.
        ustring tag = text.substr(start, end - start);
        // The tag was cut before its ">", so attributes can be appended and the bracket put back
        // last. For example <svg viewBox="0 0 9 9"> gains a width, a height and a style, while an
        // attribute the file already sets is left as it is.
        ustring extra;
        if (!tag.contains("width="))
            extra += " width=\"18\"";
        if (!tag.contains("height="))
            extra += " height=\"18\"";
        if (!tag.contains("style="))
            extra += " style=\"vertical-align:text-bottom;\"";
        icon.svg = true;
        icon.tag = tag + extra + ">";
        icon.rest = text.substr(end + 1);
    } else {
        // Without an SVG, tag holds the base64 text of the PNG and rest stays empty; html() tells
        // the two uses apart by the svg flag.
        icon.tag = readResourceBase64(key + ".png");
    }
    return mIcons.emplace(key, std::move(icon)).first->second;
}

// The alternative text is escaped once and serves both forms, as the title element of an SVG or
// the alt attribute of an image. The key goes into file names only, not into the markup.
ustring ReportIcons::html(const ustring& key, const ustring& alternativeText) {
    const Prepared& icon = prepared(key);
    const ustring alternative = htmlEscaped(alternativeText);
    if (icon.svg) {
        // The style makes the icon take the colour of the text around it.
        return icon.tag + "<title>" + alternative + "</title>" +
               "<style>*{fill:currentColor !important;stroke:currentColor !important}</style>" +
               icon.rest;
    }
    return "<img src=\"data:image/png;base64," + icon.tag + "\" width=\"18\" height=\"18\" alt=\"" +
           alternative + "\">";
}

// The cache lives for this one call, so each call reads the icon file again. Code that writes many
// icons should keep its own ReportIcons.
ustring reportIconHtml(const ustring& key, const ustring& alternativeText) {
    ReportIcons icons;
    return icons.html(key, alternativeText);
}

ustring colourSpaceIconKey(const umessage& structure, const AnalysisColourSpace& space) {
    ColourSpaceLinkWalk walk(space);
    return colourSpaceIconKeyOf(structure, space, walk);
}

ustring fontTypeIconKey(const ustring& type) {
    // The check run writes its own type names, which hold none of the words
    // below ("Type3" has no "type 3"); they are mapped first.
    static const std::pair<const char*, const char*> kRunTypeNames[] = {
        {"Type1", "type1Font"},           {"MMType1", "multiMasterFont"},
        {"Type3", "type3Font"},           {"TrueType", "trueTypeFont"},
        {"CIDFontType0", "CIDType0Font"}, {"CIDFontType2", "CIDType2Font"},
    };
    // Exact, case-sensitive match; a hit returns before the looser word search below.
    for (const auto& [name, key] : kRunTypeNames) {
        if (type == name)
            return key;
    }
    std::string lower = type.str();
    // Lowers ASCII letters only, so the result does not depend on the process locale and other
    // bytes stay as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    const auto has = [&lower](const char* word) { return lower.find(word) != std::string::npos; };
    // The order of these tests decides when several words occur: "TrueType (CID)" gives
    // "trueTypeFont", while "CID Type 0" passes the first three tests and gives "CIDType0Font".
    if (has("truetype"))
        return "trueTypeFont";
    if (has("type 1"))
        return "type1Font";
    if (has("type 3"))
        return "type3Font";
    if (has("cid") && has("type 0"))
        return "CIDType0Font";
    if (has("cid") && has("type 2"))
        return "CIDType2Font";
    if (has("multi"))
        return "multiMasterFont";
    // An unknown or empty type also gets an icon key, so callers need not handle an empty result.
    return "type1Font";
}
