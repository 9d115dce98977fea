/*
 * Builds output file names that fit a byte limit and do not repeat. ApplyPageToFileName puts a
 * page label in place of the placeholder and cuts the result without splitting a UTF-8 character.
 * PlainOutputName supplies a fallback for names with nothing usable, and OutputNameSet numbers
 * repeated names.
 */
#include "Output/OutputNames.h"

#include "Output/SanitizeFilename.h"

namespace {

constexpr std::string_view kPlaceholder = "<PAGE>";

bool IsContinuationByte(char inByte) {
    return (static_cast<unsigned char>(inByte) & 0xC0) == 0x80;
}

} // namespace

// The long limit needs the setting to be both present and true.
size_t FileNameLimit(const umessage& inContext) {
    bool allow = false;
    return inContext.get_bool("AllowLongFilenames", 0, allow) && allow ? kLongFileNameLimit
                                                                       : kShortFileNameLimit;
}

ustring CutAtCharacter(const ustring& inText, size_t inLimit) {
    const std::string_view text = inText.view();
    if (text.size() <= inLimit)
        return inText;
    size_t end = inLimit;
    // If the first byte dropped is a continuation byte, the cut is inside a character, so it moves
    // back to that character's start. Cutting "aé" (61 C3 A9) at 2 gives "a".
    while (end > 0 && IsContinuationByte(text[end]))
        --end;
    return ustring(text.substr(0, end));
}

void ApplyPageToFileName(const umessage& inContext, ustring& ioName, const ustring& inLabel,
                         size_t inLabelWidth) {
    const size_t limit = FileNameLimit(inContext);
    std::string name = ioName.str();
    const size_t at = name.find(kPlaceholder);
    if (at == std::string::npos)
        return;
    // With a limit of 20, a width of 4 and the placeholder at 18, 16 bytes are kept and the label
    // follows. The kept part always ends before the placeholder.
    if (at + inLabelWidth > limit) {
        // Room for the label at the end; a label wider than the limit keeps
        // nothing of the name.
        const size_t keep = inLabelWidth < limit ? limit - inLabelWidth : 0;
        name = CutAtCharacter(ustring(std::string_view(name)), keep).str() + inLabel.str();
    } else {
        const std::string label = inLabel.str();
        // Searching resumes after the inserted label, so a label that itself contains the
        // placeholder cannot loop forever.
        for (size_t from = name.find(kPlaceholder); from != std::string::npos;
             from = name.find(kPlaceholder, from + label.size()))
            name.replace(from, kPlaceholder.size(), label);
    }
    ioName = CutAtCharacter(ustring(std::string_view(name)), limit);
}

ustring PlainOutputName(const ustring& inName) {
    ustring name = inName;
    SanitizeFilename(name, kSanitizeLenient, nullptr);
    const std::string text = name.str();
    // Also true for an empty name.
    if (text.find_first_not_of(". ") == std::string::npos)
        return "document";
    return name;
}

// Taking "a" with "pdf" three times gives "a.pdf", "a 2.pdf" and "a 3.pdf". Numbered names are
// recorded too, so one already taken directly is skipped.
ustring OutputNameSet::take(const ustring& inName, const ustring& inExtension) {
    const std::string base = inName.str();
    const std::string extension = inExtension.empty() ? std::string() : "." + inExtension.str();
    std::string name = base + extension;
    if (mUsed.insert(name).second)
        return ustring(std::string_view(name));
    // The next number to try for this name, so many repeats stay linear.
    int& next = mNext[name];
    // A new map entry starts at 0, and numbering begins at 2.
    if (next < 2)
        next = 2;
    for (;; ++next) {
        const std::string candidate = base + " " + std::to_string(next) + extension;
        if (mUsed.insert(candidate).second) {
            ++next;
            return ustring(std::string_view(candidate));
        }
    }
}
