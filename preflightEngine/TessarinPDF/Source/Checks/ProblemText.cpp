// The sentence of a problem record, put together from its description's
// texts, its role in a group and its details.
#include "Checks/ProblemRecord.h"

#include <algorithm>
#include <vector>

namespace {

const char* const kNoText = "CANNOT GET PROBLEM TEXT";
const char* const kLimitReached = "MaxItemCountLimitReached";

void AddNested(ucomposed_string& target, const ucomposed_string& value) {
    // Always a nested argument, an empty one too, so every argument keeps its
    // number.
    ucomposed_argument argument;
    argument.composed = std::make_unique<ucomposed_string>(value);
    target.arguments.push_back(std::move(argument));
}

// The part of a path after its last '/' or '\', extension kept; a path of
// fewer than four characters names no file.
ustring FileNameOf(const ustring& path) {
    if (path.size() < 4)
        return ustring();
    size_t slash = path.view().find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first argument is the number 1: a counted text takes its singular
// form ("1 plate is used").
bool CountIsOne(const std::vector<ucomposed_string>& inArguments) {
    return !inArguments.empty() && inArguments[0].text == "1" && inArguments[0].arguments.empty();
}

} // namespace

ProblemTextParts ProblemRecord::ProblemText() const {
    ProblemTextParts parts;
    const bool one = CountIsOne(mDetails.arguments);
    switch (mRole) {
    case kProblemGroupHeader:
        parts.text = mDescription.multiTextHeader(one);
        break;
    case kProblemGroupItem:
        parts.text = mDescription.multiTextItem(one);
        break;
    case kProblemLimitMarker: {
        int32_t count = mHeader != nullptr ? mHeader->count() : 0;
        parts.text = kLimitReached;
        parts.arguments[0] = ucomposed_string(ustring("%0").arg_int(kProblemGroupItemLimit));
        parts.arguments[1] =
            ucomposed_string(ustring("%0").arg_int(count - kProblemGroupItemLimit));
        return parts;
    }
    default:
        parts.text = mDetails.alternateText > 0
                         ? mDescription.alternateText(mDetails.alternateText, one)
                         : mDescription.singleText(one);
        break;
    }
    if (parts.text.empty())
        parts.text = kNoText;
    if (!mDetails.headerValue.text.empty())
        parts.value = mDetails.headerValue;
    else if (!mDetails.itemValue.text.empty())
        parts.value = mDetails.itemValue;
    size_t n = std::min(mDetails.arguments.size(), parts.arguments.size());
    for (size_t i = 0; i < n; ++i)
        parts.arguments[i] = mDetails.arguments[i];
    return parts;
}

ucomposed_string ProblemRecord::FormatItem() const {
    ProblemTextParts parts = ProblemText();
    ucomposed_string sentence(parts.text);
    for (const ucomposed_string& argument : parts.arguments)
        AddNested(sentence, argument);
    if (parts.value.text.empty())
        return sentence;
    ucomposed_string withValue(ustring("%0 %1"));
    AddNested(withValue, sentence);
    AddNested(withValue, parts.value);
    return withValue;
}

ucomposed_string FormatQuotedItem(const ustring& name, const ustring& path) {
    ustring fileName = FileNameOf(path);
    if (fileName.empty())
        return ucomposed_string(ustring("\"%0\"").arg(path));
    if (fileName == name)
        return ucomposed_string(ustring("\"%0\"").arg(name));
    return ucomposed_string(ustring("\"%0\" (%1)").arg(name).arg(fileName));
}
