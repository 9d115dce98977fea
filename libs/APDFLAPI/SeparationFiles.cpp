/*
 * Collects colour plates from a folder: PlateName picks the files by name and yields the
 * colourant, and ReadSeparationFiles decodes each one, checks it and inverts it to ink amounts.
 * Plates gather in a local map and reach the caller's only after the whole folder has passed, so a
 * failure leaves the caller's map untouched.
 */
#include "APDFLAPI/SeparationFiles.h"

#include "APDFLAPI/RasterReader.h"

#include <algorithm>

namespace APDFLAPI {

bool PlateName(const std::string& inFileName, const std::string& inBase, std::string& outName) {
    const std::string prefix = inBase + "(";
    const std::string suffix = ").tif";
    // The <= also refuses an empty colourant: for base "p", "p().tif" has 7 characters, 2 + 5, and
    // is no plate.
    if (inFileName.size() <= prefix.size() + suffix.size() ||
        inFileName.compare(0, prefix.size(), prefix) != 0 ||
        inFileName.compare(inFileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    outName = inFileName.substr(prefix.size(), inFileName.size() - prefix.size() - suffix.size());
    return true;
}

bool ReadSeparationFiles(const UFileSpecCore& inFolder, const std::string& inBase,
                         Separations& outSeparations, std::string& outError) {
    Separations plates;
    int32_t width = -1, height = -1;
    for (const UFileSpecCore& file : inFolder.children()) {
        std::string name;
        const ustring fileName = file.name();
        if (!PlateName(std::string(fileName.c_str(), fileName.size()), inBase, name))
            continue;
        std::string bytes;
        if (!ReadWholeFile(file, bytes)) {
            outError = "cannot read the plate " + name;
            return false;
        }
        ImagePtr plate = ReadTIFF(bytes, &outError);
        if (!plate || plate->channels != 1) {
            outError = "bad renderer output for the plate " + name;
            return false;
        }
        // A negative width means no plate yet; the first one sets the size for the rest, even if
        // it is then dropped as blank.
        if (width < 0) {
            width = plate->width;
            height = plate->height;
        } else if (plate->width != width || plate->height != height) {
            outError = "plates of different sizes";
            return false;
        }
        // The renderer's plates show ink as darkness: 255 is no ink.
        bool inked = false;
        for (uint8_t& v : plate->pixels) {
            v = uint8_t(255 - v);
            inked = inked || v != 0;
        }
        if (inked)
            plates[ustring(name.c_str(), name.size())] = plate;
    }
    // Replaces entries of the same name and keeps the caller's others.
    for (auto& [name, plate] : plates)
        outSeparations[name] = plate;
    return true;
}

} // namespace APDFLAPI
