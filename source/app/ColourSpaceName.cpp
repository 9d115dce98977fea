/*
 * Turns the records of colour spaces, colours, shadings, patterns and fonts into display texts,
 * mostly looked up in one string table. Three recursive functions choose by the family of a space
 * and produce its name, its description and the text of a colour's values. The exported
 * colour-space functions each start a fresh link walk and pass it by reference through the
 * recursion, so depth and step limits hold for one whole call. A followed link has to be left
 * again before control returns to the space that named it.
 */
#include "app/ColourSpaceName.h"

#include "utils/string/NumberText.h"
#include "utils/string/StringTable.h"

#include <charconv>
#include <string>

namespace {

ustring inspectorText(const char* key) {
    return ustring_load(key, "PDFInspector");
}

// PDF allows 32 colourants in a DeviceN space; more are named by "…", so a
// hostile record's name stays short.
constexpr std::size_t kMaxNamedColourants = 32;

// The space must not be empty, since its record is dereferenced at once; nameOf returns early for
// an empty one. With two colourants "A" and "B" the result is the translated "Duotone" followed by
// " (A,B)".
ustring deviceNName(const AnalysisColourSpace& space) {
    uint64_t count = 0;
    const umessage& record = *space.record();
    // The count is read only when the field holds strings. Otherwise it stays 0 and the prefix
    // falls back to "DeviceN".
    if (record.contains("colourants", umessage_details::type_string, 0))
        record.value_count("colourants", count);
    static const char* const kPrefixes[] = {"Monotone", "Duotone", "Tritone", "Quadtone"};
    ustring result = inspectorText(count >= 1 && count <= 4 ? kPrefixes[count - 1] : "DeviceN");
    result += " (";
    const std::vector<ustring> names = space.colourants(kMaxNamedColourants);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            result += ",";
        result += names[i];
    }
    // The full count is compared, not the number of names fetched: with 40 colourants the first 32
    // are listed and the ellipsis tells that more exist.
    if (count > kMaxNamedColourants)
        result += ",\u2026";
    result += ")";
    return result;
}

// A default space that can be followed replaces the space entirely, and its own default is
// considered in turn. Bases are named with ignoreDefault set, so a base shows its own family even
// when it has a default.
ustring nameOf(const umessage& root, const AnalysisColourSpace& space, bool ignoreDefault,
               ColourSpaceLinkWalk& walk) {
    if (space.empty())
        return ustring();
    if (!ignoreDefault) {
        // followLink does not fit here: when the default is absent or refused by the walk, the
        // code must go on to name the space itself instead of returning a fallback.
        const AnalysisColourSpace defaultSpace = walk.follow(space.defaultSpace(root));
        if (!defaultSpace.empty()) {
            ustring name = nameOf(root, defaultSpace, false, walk);
            // Left only after the name is built, so the default stays on the path while its own
            // links are checked for loops.
            walk.leave();
            return name;
        }
    }
    // Kept as a lambda so that a link step is spent only by the families that show their base. An
    // absent or refused base gives an empty text.
    const auto baseName = [&] {
        return followLink(
            walk, space.baseSpace(root), ustring(),
            [&](const AnalysisColourSpace& base) { return nameOf(root, base, true, walk); });
    };
    const ustring family = space.family();
    if (family == "DeviceGray")
        return inspectorText("Grey");
    if (family == "CalGray")
        return inspectorText("Grey-Calibrated");
    if (family == "DeviceRGB")
        return inspectorText("RGB");
    if (family == "CalRGB")
        return inspectorText("RGB-Calibrated");
    if (family == "DeviceCMYK")
        return inspectorText("CMYK");
    if (family == "Lab")
        return inspectorText("Lab");
    if (family == "ICCBased") {
        // The format is used as it is: the profile name is no word to
        // translate. Built by concatenation so a "%1" in a name stays text.
        return baseName() + " ICC \"" + space.iccName() + "\"";
    }
    if (family == "Indexed")
        return inspectorText("%0 Indexed").arg(baseName());
    if (family == "Separation") {
        const ustring spot = space.spot();
        if (spot == "All")
            return inspectorText("Registration");
        // These four names are returned as stored, without the "Spot" wording and without
        // translation.
        if (spot == "Cyan" || spot == "Magenta" || spot == "Yellow" || spot == "Black")
            return spot;
        return inspectorText("Spot \"%0\"").arg(spot);
    }
    if (family == "DeviceN")
        return deviceNName(space);
    if (family == "Pattern")
        return inspectorText("Pattern");
    return ustring();
}

// Indexed spaces pass the question on to their base, so an Indexed space over a Separation with a
// DeviceCMYK alternate gives "Alternate" and "CMYK", each translated. The alternate is named with
// its default space taken into account.
ustring descriptionOf(const umessage& root, const AnalysisColourSpace& space,
                      ColourSpaceLinkWalk& walk) {
    const ustring family = space.family();
    if (family == "Indexed")
        return followLink(
            walk, space.baseSpace(root), ustring(),
            [&](const AnalysisColourSpace& base) { return descriptionOf(root, base, walk); });
    if (family == "Separation")
        return followLink(
            walk, space.altSpace(root), ustring(), [&](const AnalysisColourSpace& alternate) {
                return inspectorText("Alternate") + " " + nameOf(root, alternate, false, walk);
            });
    return ustring();
}

// printf's "%.4g", whatever the locale.
ustring shortNumber(double value) {
    return ustring(tsu::NumberText(value, std::chars_format::general, 4).view());
}

// Takes a fraction: 0.125 becomes "12.5%".
ustring percent(double value) {
    return shortNumber(value * 100) + "%";
}

// The components c0, c1… each followed by the letter of the lower-cased
// translated model name ("RGB" gives r, g, b), joined by spaces.
ustring lettered(const std::vector<double>& values, std::size_t count, const char* model) {
    const std::string letters = inspectorText(model).lower().str();
    ustring result;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            result += " ";
        // A missing component counts as 0, so the text has count numbers however short the value
        // list is. A letter is left out when the translated model name is too short. The values 0,
        // 0, 0, 1 with the letters "cmyk" give "0c 0m 0y 100k".
        result += shortNumber((i < values.size() ? values[i] : 0.0) * 100);
        if (i < letters.size())
            result += ustring(std::string(1, letters[i]));
    }
    return result;
}

// Chooses the notation by family. Default spaces play no part here, unlike in nameOf.
ustring valueTextOf(const umessage& root, const AnalysisColourSpace& space,
                    const std::vector<double>& values, ColourSpaceLinkWalk& walk) {
    const auto at = [&values](std::size_t i) { return i < values.size() ? values[i] : 0.0; };
    const ustring family = space.family();
    // The values go to the base unchanged, so they are written in the base's notation; without a
    // base that can be followed the text is empty.
    if (family == "Indexed" || family == "ICCBased")
        return followLink(
            walk, space.baseSpace(root), ustring(),
            [&](const AnalysisColourSpace& base) { return valueTextOf(root, base, values, walk); });
    // Device and calibrated gray run from 0 for black to 1 for white, while the text shows the
    // amount of ink: 0.25 becomes "75%", and a missing value reads as 0 and becomes "100%".
    if (family == "DeviceGray" || family == "CalGray")
        return percent(1 - at(0));
    if (family == "DeviceRGB" || family == "CalRGB")
        return lettered(values, 3, "RGB");
    if (family == "DeviceCMYK")
        return lettered(values, 4, "CMYK");
    if (family == "Lab")
        return shortNumber(at(0) * 100) + " " + shortNumber(at(1) * 100) + " " +
               shortNumber(at(2) * 100);
    // No value gives an empty text here, whereas the gray, RGB, CMYK and Lab branches fill in 0.
    if (family == "Separation")
        return values.empty() ? ustring() : percent(values[0]);
    if (family == "DeviceN") {
        ustring result;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                result += " ";
            result += percent(values[i]);
        }
        return result;
    }
    return ustring();
}

} // namespace

ustring colourSpaceName(const umessage& root, const AnalysisColourSpace& space,
                        bool ignoreDefault) {
    // The walk starts with the space itself on the path, so a link that leads straight back to it
    // is refused.
    ColourSpaceLinkWalk walk(space);
    return nameOf(root, space, ignoreDefault, walk);
}

ustring colourSpaceDescription(const umessage& root, const AnalysisColourSpace& space) {
    // Checked here because descriptionOf asks for the family without testing for an empty space.
    if (space.empty())
        return ustring();
    ColourSpaceLinkWalk walk(space);
    return descriptionOf(root, space, walk);
}

ustring colourSpaceValueText(const umessage& root, const AnalysisColourSpace& space,
                             const AnalysisColour& colour) {
    if (space.empty())
        return ustring();
    ColourSpaceLinkWalk walk(space);
    return valueTextOf(root, space, colour.values(), walk);
}

ustring colourValueText(const umessage& root, const AnalysisColour& colour) {
    return colourSpaceValueText(root, colour.colourSpace(root), colour);
}

ustring colourDescription(const AnalysisColour& colour) {
    ustring result;
    if (colour.overprint())
        result = inspectorText("Overprinting") + " ";
    const ustring name = colour.name();
    if (!name.empty())
        result += ustring_load(name, "PDFInspector");
    return result;
}

// Type 0 gives no text, 1 to 7 index the table from 1 (2 is "Axial"), and other numbers, negative
// ones included, give "Repeated Vector".
ustring shadingTypeName(const AnalysisShading& shading) {
    static const char* const kNames[] = {"Function Based",
                                         "Axial",
                                         "Radial",
                                         "Free Form Gouraud Mesh",
                                         "Lattice Form Gouraud Mesh",
                                         "Coons Patch Mesh",
                                         "Tensor Product Mesh"};
    const int type = shading.shadingType();
    if (type == 0)
        return ustring();
    return inspectorText(type >= 1 && type <= 7 ? kNames[type - 1] : "Repeated Vector");
}

// Type 1 is a tiling pattern, where paint type 1 means coloured and other paint types read as
// uncoloured. Type 2 is a shading pattern, whose index is shown counted from 1, so index 0 appears
// as #1.
ustring patternKindText(const AnalysisColour& colour) {
    switch (colour.patternType()) {
    case 1:
        return inspectorText(colour.patternPaintType() == 1 ? "Coloured" : "Uncoloured");
    case 2: {
        // An absent shading reads -1 and is shown as #0; the sum is done in
        // 64 bits so the largest index does not overflow.
        const int64_t number = int64_t(colour.patternShading()) + 1;
        return "(" + inspectorText("Shading #%0").arg(ustring(tsu::NumberText(number).view())) +
               ")";
    }
    default:
        return ustring();
    }
}

ustring fontTypeName(const ustring& type) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"Type1", "Type 1"},
        {"MMType1", "Multiple Master"},
        {"Type3", "Type 3"},
        {"TrueType", "TrueType"},
        {"CIDFontType0", "Type 1 (CID)"},
        {"CIDFontType2", "TrueType (CID)"},
        {"OpenType", "OpenType"},
    };
    for (const auto& [stored, shown] : kNames) {
        if (type == stored)
            return inspectorText(shown);
    }
    return inspectorText("Unknown");
}

ustring fontEmbeddingText(const AnalysisFont& font) {
    // Tested first, so a subset font is reported as such without asking isEmbedded.
    if (font.isSubset())
        return inspectorText("Embedded Subset");
    return inspectorText(font.isEmbedded() ? "Embedded" : "Not Embedded");
}

ustring filterShortName(const ustring& filter) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"ASCIIHexDecode", "ASCIIHex"}, {"ASCII85Decode", "ASCII85"}, {"CCITTFaxDecode", "CCITT"},
        {"LZWDecode", "LZW"},           {"RunLengthDecode", "RLE"},   {"FlateDecode", "ZIP"},
        {"JBIG2Decode", "JBIG2"},       {"JPXDecode", "JPEG2000"},    {"DCTDecode", "JPEG"},
    };
    for (const auto& [name, shortName] : kNames) {
        if (filter == name)
            return shortName;
    }
    return "-";
}

AnalysisColourSpace ColourSpaceLinkWalk::follow(const AnalysisColourSpace& linked) {
    // The path includes the start, so it may hold nine entries: the start and eight links. A
    // refused link costs no step.
    if (linked.empty() || mPath.size() > static_cast<std::size_t>(kColourSpaceLinkDepth) ||
        mSteps >= kColourSpaceLinkSteps)
        return AnalysisColourSpace();
    // Spaces are compared by the address of their record, not by content. Only those still on the
    // path count, so two branches may visit the same space one after the other.
    for (const umessage* seen : mPath) {
        if (seen == linked.record())
            return AnalysisColourSpace();
    }
    // leave() does not give this step back, which is what bounds the total work when records
    // branch widely.
    ++mSteps;
    mPath.push_back(linked.record());
    return linked;
}
