/*
 * Picks the text for a record's "desc": a plain string is translated directly, while a nested
 * record is rendered as a composed string with translate_problem_part as the callback.
 */
#include "utils/system/ProblemText.h"

#include "utils/record/umessage.h"
#include "utils/string/StringTable.h"
#include "utils/string/ucomposed_string.h"

namespace {

ustring translate_problem_part(const ustring& text) {
    // "%0 %1" holds nothing but placeholders, so it has no words to translate.
    if (text.empty() || text == "%0 %1" || is_hash_number(text)) {
        return text;
    }
    return ustring_load(text, "Problem");
}

} // namespace

bool is_hash_number(const ustring& text) {
    if (text.empty() || text[0] != '#') {
        return false;
    }
    // "#12" passes and "#12a" fails; "#" alone skips the loop.
    for (char c : text.view().substr(1)) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

ustring problem_translated_text(const umessage& record) {
    ustring description;
    if (record.get_string("desc", 0, description)) {
        return translate_problem_part(description);
    }
    umessage composed;
    if (record.get_message_at("desc", 0, composed)) {
        return ucomposed_string::from_umessage(&composed).render(translate_problem_part);
    }
    return ustring();
}
