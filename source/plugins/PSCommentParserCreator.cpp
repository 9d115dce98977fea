/*
 * Finds which of six applications, and which version of it, wrote a document from its "%%Creator:"
 * line, and stores both in the innermost document level.
 */
#include "plugins/PSCommentParser.h"

#include "plugins/DscReading.h"

#include <algorithm>

using namespace dscread;

namespace {

// The applications a "%%Creator:" line is searched for.
const char* const kApplications[] = {"Illustrator", "QuarkXPress", "Photoshop",
                                     "Freehand",    "InDesign",    "Helios"};

} // namespace

void UPSCommentParser::readCreator() {
    detectCreatorApplication(innermostLevel());
}

void UPSCommentParser::detectCreatorApplication(DocumentLevel& level) {
    const std::uint64_t start = position();
    level.creatorLine = readLine();
    // The line is read twice: once whole for creatorLine, then again token by token.
    seek(start);
    level.application = ustring();
    level.majorVersion = 0;
    for (;;) {
        const std::string token = readToken(kArgumentLength);
        if (token.empty())
            break;
        // Looks at further tokens until one gives a non-zero major version: "QuarkXPress(tm) 4.11"
        // yields nothing from the first token, then 4 and 11 from the second.
        if (level.majorVersion == 0) {
            // "%hd.%hd" from the first digit on.
            std::size_t i = 0;
            while (i < token.size() && !isDigit(static_cast<unsigned char>(token[i])))
                ++i;
            if (i < token.size()) {
                auto number = [&](std::size_t& at) {
                    // Clamped at every digit, so a long run of digits ends at 32767 and fits the
                    // 16-bit field.
                    std::int64_t value = 0;
                    for (; at < token.size() && isDigit(static_cast<unsigned char>(token[at]));
                         ++at)
                        value = std::min<std::int64_t>(value * 10 + (token[at] - '0'), 32767);
                    return static_cast<std::int16_t>(value);
                };
                level.majorVersion = number(i);
                if (i + 1 < token.size() && token[i] == '.' &&
                    isDigit(static_cast<unsigned char>(token[i + 1]))) {
                    ++i;
                    level.minorVersion = number(i);
                }
            }
        }
        // The first match stays. A token must begin with the name, so "AdobePhotoshop" does not
        // count.
        if (level.application.empty()) {
            for (const char* name : kApplications)
                if (dsc::startsWithNoCase(token, name)) {
                    level.application = name;
                    break;
                }
        }
    }
}
