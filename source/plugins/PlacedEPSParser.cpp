/*
 * Collects facts about a placed EPS graphic into a message while UPSCommentParser walks the
 * stream. The constructor enters a default style, and the handlers replace it or add fields as
 * comments turn up. The resolution of image data depends on a bounding box met earlier in the
 * stream. An embedded ICC profile is decoded into a temporary file whose path goes into the
 * message.
 */
#include "plugins/PlacedEPSParser.h"

#include "plugins/FillPluginReport.h"
#include "plugins/PlacedItemFields.h"
#include "plugins/ProfileCopy.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

using namespace placeditem;

BPlacedEPSParser::BPlacedEPSParser(std::istream& stream, umessage& item)
    : UPSCommentParser(stream), item_(item) {
    // Needed for handleBodyToken, which parse calls only with this flag set.
    wantBodyTokens = true;
    // Holds unless a plate comment leads to one of the DCS styles later.
    setString(item_, "epsStyle", "Composite");
}

BPlacedEPSParser::~BPlacedEPSParser() = default;

void BPlacedEPSParser::handleComment(std::int32_t keyword) {
    switch (keyword) {
    case dsc::kBeginICCProfile:
        extractIccProfile();
        break;
    case dsc::kDocumentCustomColors: {
        bool any = false;
        // An empty result ends the list. The flag is only ever set to true, so a "%%+" line
        // without names does not undo it.
        while (!readParenthesized().empty())
            any = true;
        if (any)
            setBool(item_, "containsSpot", true);
        break;
    }
    case dsc::kImageData:
    case dsc::kMVImageData:
        readImageData();
        break;
    default:
        break;
    }
}

void BPlacedEPSParser::handleBodyToken(const std::string& token) {
    if (token == "level3" || (token.size() >= 11 && token.compare(0, 11, "[/CIEBasedA") == 0))
        setBool(item_, "PSCMUsed", true);
}

void BPlacedEPSParser::handlePlateFileEmbedded(const std::string&, const std::string&,
                                               const std::string&, const std::string&) {
    setString(item_, "epsStyle", "DCS2Single");
}

void BPlacedEPSParser::handlePlateFileLocal(const std::string&, const std::string&,
                                            const std::string&, const std::string&) {
    setString(item_, "epsStyle", "DCS2Multiple");
}

void BPlacedEPSParser::handlePlateComment(std::int32_t, const std::string&) {
    setString(item_, "CS", "DeviceCMYK");
    setString(item_, "epsStyle", "DCS1");
}

void BPlacedEPSParser::readCreator() {
    // The base class must fill the innermost level first, since application is read from it. Only
    // the first creator line met is reported; later ones, such as those of nested documents, still
    // update their level.
    UPSCommentParser::readCreator();
    if (creatorReported_)
        return;
    creatorReported_ = true;
    const ustring application = innermostLevel().application;
    setString(item_, "creator", application);
    if (application == "Photoshop")
        setBool(item_, "raster", true);
}

void BPlacedEPSParser::readImageData() {
    const std::int32_t columns = readInteger();
    const std::int32_t rows = readInteger();
    setSize(item_, columns, rows);
    // The resolution needs the box's width; without one it stays unknown.
    const double width = std::fabs(boundingBox.width);
    if (!boundingBox.isEmpty() && width > 0 && std::isfinite(width)) {
        // 600 columns over a box 144 points wide give 600 * 72 / 144 = 300 per inch, used for both
        // axes.
        const double resolution = columns * 72.0 / width;
        setResolution(item_, resolution, resolution);
        addKnowables(item_, 44);
    } else {
        addKnowables(item_, 44 & ~knowable::kResolution);
    }
    // The arguments are known by position alone, so unused ones must still be read to reach the
    // next.
    readInteger(); // depth
    switch (readInteger()) {
    case 1:
        setString(item_, "CS", "DeviceGray");
        break;
    case 2:
        setString(item_, "CS", "Lab");
        break;
    case 3:
        setString(item_, "CS", "DeviceRGB");
        break;
    case 4:
        setString(item_, "CS", "DeviceCMYK");
        break;
    default:
        break;
    }
    readToken(1024); // pad channels
    readToken(1024); // block size
    switch (readInteger()) {
    case 1:
        setString(item_, "comp", "None");
        break;
    case 2:
        setString(item_, "comp", "ASCIIHex");
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        setString(item_, "comp", "JPEG");
        break;
    case 7:
        setString(item_, "comp", "ASCII85");
        break;
    default:
        break;
    }
}

void BPlacedEPSParser::extractIccProfile() {
    skipLine();
    // One profile file per graphic: a later section replaces an earlier one.
    std::string path;
    std::FILE* out = createTemporaryFile("eps-icc-", path);
    auto hex = [](int c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    while (!atStreamEnd()) {
        const std::string line = readText(1024, '\r');
        skipLine();
        if (line == "%%EndICCProfile")
            break;
        // Without a file the section is still read to its end, so its lines are not taken for
        // comments.
        if (!out)
            continue;
        int high = -1;
        // Starts behind the two-byte line prefix; other bytes that are no hex digits are skipped.
        // "% 4A" gives high 4 and digit 10, written as 0x4A.
        for (std::size_t i = 2; i < line.size(); ++i) {
            const int digit = hex(static_cast<unsigned char>(line[i]));
            if (digit < 0)
                continue;
            if (high < 0) {
                high = digit;
            } else {
                std::fputc((high << 4) | digit, out);
                high = -1;
            }
        }
    }
    // The profile of an earlier section of this graphic goes.
    if (!profilePath_.empty())
        ::unlink(profilePath_.c_str());
    profilePath_.clear();
    // fclose writes out what is still buffered, so a failure there also discards the profile. On
    // success the file outlives the parser, whose destructor does not unlink it.
    if (out && std::fclose(out) == 0) {
        profilePath_ = path;
        setString(item_, "iccPath", ustring(path));
    } else {
        if (!path.empty())
            ::unlink(path.c_str());
        // The earlier file is already gone, so its path must not stay in the message.
        item_.erase("iccPath");
    }
}
