/*
 * Builds a name by recursion: nameOf picks the wording from the family and calls linkedName for a
 * base space, which calls nameOf again. One ColourSpaceLinkWalk is passed through the whole
 * recursion and holds the spaces currently being named. Each follow() that returns a space is
 * paired with one leave(), so the path is back to its former length when a link has been named.
 */
#include "main/ColourSpaceName.h"

#include "utils/string/StringTable.h"

namespace {

ustring inspectorText(const char* key) {
    return ustring_load(key, "PDFInspector");
}

// PDF allows 32 colourants in a DeviceN space; more are named by "…", so a
// hostile record's name stays short.
constexpr uint64_t kMaxNamedColourants = 32;

// Needs a non-empty handle, which nameOf has checked. Two colourants Cyan and Black select
// kPrefixes[1] and give "Duotone" from the table followed by " (Cyan,Black)"; none, or more than
// four, select "DeviceN".
ustring deviceNName(const AnalysisColourSpace& space) {
    uint64_t count = 0;
    const umessage& record = *space.record();
    if (record.contains("colourants", umessage_details::type_string, 0))
        record.value_count("colourants", count);
    static const char* const kPrefixes[] = {"Monotone", "Duotone", "Tritone", "Quadtone"};
    ustring result = inspectorText(count >= 1 && count <= 4 ? kPrefixes[count - 1] : "DeviceN");
    result += " (";
    for (uint64_t i = 0; i < count; ++i) {
        // Reached with 33 or more colourants, after 32 names have been written.
        if (i == kMaxNamedColourants) {
            result += ",\u2026";
            break;
        }
        ustring colourant;
        record.get_string("colourants", i, colourant);
        if (i > 0)
            result += ",";
        result += colourant;
    }
    result += ")";
    return result;
}

ustring nameOf(const umessage& root, const AnalysisColourSpace& space, bool ignoreDefault,
               ColourSpaceLinkWalk& walk);

// The name of a linked space, or empty when the walk may not follow it.
ustring linkedName(const umessage& root, const AnalysisColourSpace& linked, bool ignoreDefault,
                   ColourSpaceLinkWalk& walk) {
    const AnalysisColourSpace next = walk.follow(linked);
    // An empty result means nothing was pushed, so leave() must not be called here: it would
    // remove the space that holds the link.
    if (next.empty())
        return ustring();
    ustring name = nameOf(root, next, ignoreDefault, walk);
    walk.leave();
    return name;
}

ustring nameOf(const umessage& root, const AnalysisColourSpace& space, bool ignoreDefault,
               ColourSpaceLinkWalk& walk) {
    if (space.empty())
        return ustring();
    if (!ignoreDefault) {
        const AnalysisColourSpace defaultSpace = walk.follow(space.defaultSpace(root));
        if (!defaultSpace.empty()) {
            // Passing false lets a default have its own default: if A defaults to B and B to C, A
            // gets C's name. Base spaces are named with true, so their defaults are not consulted.
            ustring name = nameOf(root, defaultSpace, false, walk);
            walk.leave();
            return name;
        }
    }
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
    // A DeviceRGB base and the profile name X give the table's word for RGB followed by ICC "X".
    if (family == "ICCBased") {
        // The format is used as it is: the profile name is no word to
        // translate. Built by concatenation so a "%1" in a name stays text.
        const ustring base = linkedName(root, space.baseSpace(root), true, walk);
        return base + " ICC \"" + space.iccName() + "\"";
    }
    if (family == "Indexed")
        return inspectorText("%0 Indexed").arg(linkedName(root, space.baseSpace(root), true, walk));
    if (family == "Separation") {
        const ustring spot = space.spot();
        if (spot == "All")
            return inspectorText("Registration");
        // These four names are returned as stored, without the string table.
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

} // namespace

ustring colourSpaceName(const umessage& root, const AnalysisColourSpace& space,
                        bool ignoreDefault) {
    ColourSpaceLinkWalk walk(space);
    return nameOf(root, space, ignoreDefault, walk);
}

// The path starts with one entry, so eight links bring it to nine and the next is refused. Callers
// keep the followed handle alive until leave(), because the path holds bare pointers.
AnalysisColourSpace ColourSpaceLinkWalk::follow(const AnalysisColourSpace& linked) {
    if (linked.empty() || mPath.size() > static_cast<std::size_t>(kColourSpaceLinkDepth))
        return AnalysisColourSpace();
    for (const umessage* seen : mPath) {
        // Compares addresses, not contents. A space whose default is itself gets the empty handle
        // here and is then named by its own family.
        if (seen == linked.record())
            return AnalysisColourSpace();
    }
    mPath.push_back(linked.record());
    return linked;
}
