/*
 * Reads one plate announcement and tells an embedded plate, given as an offset and length in this
 * stream, from one in a file of its own.
 */
#include "plugins/PSCommentParser.h"

#include "plugins/DscReading.h"

#include <limits>

using namespace dscread;

void UPSCommentParser::readPlateFile() {
    const std::string name = readParenthesized();
    const std::string kind = readToken(kArgumentLength);
    if (kind != "EPS")
        cannotParse();
    const std::string location = readToken(kArgumentLength);
    if (!location.empty() && location[0] == '#') {
        bool offsetOverflow = false;
        const std::int64_t offset =
            leadingInteger(std::string_view(location).substr(1), &offsetOverflow);
        // A negative or overflowing offset announces no plate.
        const bool offsetUsable = offset >= 0 && !offsetOverflow;
        if (offsetUsable) {
            // The queue keeps the announced order; nextPlateOffset mirrors its front, which
            // handlePostScriptHeader compares with the offset of the current line.
            plateOffsets.push_back(std::uint64_t(offset));
            if (nextPlateOffset == -1)
                nextPlateOffset = offset;
        }
        const std::string length = readToken(kArgumentLength);
        handlePlateFileEmbedded(name, kind, location, length);
        bool lengthOverflow = false;
        const std::int64_t size = leadingInteger(length, &lengthOverflow);
        // The subtraction keeps offset + size from overflowing. Offset 4096 and length 1000 end at
        // 5096, so a lower limit is raised to that, and a parse without a limit gets this one.
        if (offsetUsable && size >= 0 && !lengthOverflow &&
            offset <= std::numeric_limits<std::int64_t>::max() - size) {
            const std::uint64_t end = std::uint64_t(offset) + std::uint64_t(size);
            if (parseLimit == kNoLimit || parseLimit < end)
                parseLimit = end;
        }
        return;
    }
    if (location == "Local") {
        skipBlanks();
        handlePlateFileLocal(name, kind, location, readText(kArgumentLength, '\r'));
        return;
    }
    cannotParse();
}
