/*
 * Builds the PostScript text that opens a document and draws its pages; nothing is sent from here.
 */
#include "APDFLAPI/RendererScript.h"

#include "utils/string/NumberText.h"

namespace APDFLAPI {

std::string PostScriptString(std::string_view inBytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    text.reserve(inBytes.size() * 2 + 2);
    for (char c : inBytes) {
        // Without the cast a signed char such as 0xE9 would be negative and index before the
        // table.
        text.push_back(kDigits[uint8_t(c) >> 4]);
        text.push_back(kDigits[uint8_t(c) & 15]);
    }
    text.push_back('>');
    return text;
}

std::string OpenDocumentCommand(const std::string& inPath, std::string_view inPassword) {
    std::string command;
    if (!inPassword.empty())
        command = "userdict /PDFPassword " + PostScriptString(inPassword) + " put\n";
    return command + PostScriptString(inPath) + " (r) file runpdfbegin\n";
}

std::string DrawPageCommand(int32_t inPage) {
    // Widened before adding 1, so the largest int32_t cannot overflow; page 0 gives "1 1
    // dopdfpages".
    const std::string page(tsu::NumberText(int64_t(inPage) + 1).view());
    return page + " " + page + " dopdfpages\n";
}

std::string DrawAllPagesCommand() {
    return "runpdfpagerange dopdfpages runpdfend\n";
}

} // namespace APDFLAPI
