/*
 * Expands problem records into display text. expandAt gathers a record's arguments, calling itself
 * for nested records, and expandBounded puts them into the looked-up template; problemDescription
 * chooses between that path and a plain text. Arguments are translated before they are inserted,
 * so the finished text is not looked up again.
 */
#include "pdfInspector/ComposedTexts.h"

#include "utils/record/umessage.h"
#include "utils/string/StringTable.h"
#include "utils/string/ucomposed_string.h"
#include "utils/system/ProblemText.h"

#include <memory>
#include <vector>

namespace {

// A part of a composed text in the user's language.
ustring lookupPart(const ustring& text) {
    if (!ucomposed_string::is_translatable(text) || text == "%0 %1" || is_hash_number(text))
        return text;
    return ustring_load(text, ustring("Problem"));
}

// Cuts the text to at most kMaxComposedBytes, never inside a UTF-8 sequence.
void limitLength(ustring& text) {
    if (text.size() <= kMaxComposedBytes)
        return;
    // text[n] is the first byte to be dropped. If it continues a sequence, the cut moves back to
    // the lead byte: a three-byte character starting at 65535 goes as a whole and 65535 bytes
    // remain.
    std::size_t n = kMaxComposedBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
}

// The template with %0..%9 replaced by the values; inserted texts are not
// scanned again, and the result stops growing at the limit.
ustring expandBounded(const ustring& templateText, const std::vector<ustring>& values) {
    ustring result;
    const std::size_t size = templateText.size();
    // The loop still runs at exactly the limit: one byte more lets limitLength see whether the cut
    // would split a character.
    for (std::size_t pos = 0; pos < size && result.size() <= kMaxComposedBytes;) {
        const char c = templateText[pos];
        if (c == '%' && pos + 1 < size && templateText[pos + 1] >= '0' &&
            templateText[pos + 1] <= '9') {
            const std::size_t n = std::size_t(templateText[pos + 1] - '0');
            // A placeholder without a value vanishes: "%0 of %1" with the single value "3" gives
            // "3 of ".
            if (n < values.size())
                result += values[n];
            pos += 2;
        } else {
            result.push_back(c);
            ++pos;
        }
    }
    limitLength(result);
    return result;
}

ustring expandAt(const umessage& composed, int depth) {
    std::vector<ustring> values;
    // The arguments end at the first missing field. A field that is present but yields no text
    // adds an empty one, so later values keep their numbers.
    for (uint64_t n = 0; n < 10; ++n) {
        const ustring name = ustring("p%0").arg_uint64(n);
        if (!composed.has_field(name))
            break;
        ustring plain;
        std::shared_ptr<umessage> nested;
        if (composed.get_string(name, 0, plain))
            values.push_back(lookupPart(plain));
        else if (depth < kMaxComposedDepth && composed.get_message_ptr(name, 0, nested) && nested)
            values.push_back(expandAt(*nested, depth + 1));
        else
            values.push_back(ustring());
    }
    ustring templateText;
    composed.get_string("t", 0, templateText);
    return expandBounded(lookupPart(templateText), values);
}

} // namespace

ustring expandComposedText(const umessage& composed) {
    return expandAt(composed, 1);
}

ustring problemDescription(const umessage& problem) {
    ustring description;
    if (problem.get_string("desc", 0, description)) {
        if (description.empty() || description == "%0 %1" || is_hash_number(description))
            return description;
        ustring text = ustring_load(description, ustring("Problem"));
        limitLength(text);
        return text;
    }
    std::shared_ptr<umessage> composed;
    if (problem.get_message_ptr("desc", 0, composed) && composed)
        return expandComposedText(*composed);
    return ustring();
}
