/*
 * Supplies the identifiers for file-name templates, works out where a chosen one is inserted and
 * checks a finished template. The token list is built from a fixed table and the field schemas,
 * and the same kind of list is what the check compares bracketed identifiers against. The
 * insertion logic works on plain text and positions and needs no token list. No state is kept
 * between calls.
 */
#include "preferences/FilenameTemplates.h"

#include "ticketHandling/FieldList.h"
#include "ticketHandling/UserSchema.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

namespace {

const TemplateToken kFixedTokens[] = {
    {"NAME", "Filename"},       {"PAGE", "Page number"},         {"OPER", "Operator name"},
    {"PUBR", "Publisher name"}, {"PUBC", "Publication code"},    {"PUBN", "Publication name"},
    {"SECN", "Section name"},   {"SIZE", "Description of size"},
};

ustring trimmed(const std::string& text) {
    const char* const blanks = "\r\n\t ";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return ustring();
    const auto last = text.find_last_not_of(blanks);
    return ustring(text.substr(first, last - first + 1));
}

} // namespace

std::vector<TemplateToken> templateTokensFrom(const std::vector<const umessage*>& schemas) {
    std::vector<TemplateToken> tokens(std::begin(kFixedTokens), std::end(kFixedTokens));
    std::set<ustring> seen;
    // Seeding the set with the fixed identifiers keeps a schema field called "NAME", for instance,
    // from adding a second entry.
    for (const TemplateToken& token : tokens)
        seen.insert(token.identifier);
    for (const umessage* schema : schemas) {
        if (schema == nullptr)
            continue;
        uint64_t count = 0;
        if (!schema->value_count("elements", count))
            continue;
        for (uint64_t i = 0; i < count; ++i) {
            umessage element;
            if (!schema->get_message_at("elements", i, element))
                continue;
            ustring identifier;
            // The order of the tests matters: an empty identifier is rejected before the insert,
            // and the insert both records the identifier and tells whether it is new.
            if (!element.get_string("what", 0, identifier) || identifier.empty() ||
                !seen.insert(identifier).second)
                continue;
            ustring title;
            // The result is not tested, so a field without a title still gets its token.
            element.get_string("title", 0, title);
            tokens.push_back({identifier, title});
        }
    }
    return tokens;
}

std::vector<TemplateToken> filenameTemplateTokens() {
    const std::shared_ptr<const umessage> gwg = baseFieldSchema(true);
    const std::shared_ptr<const umessage> plain = baseFieldSchema(false);
    // Stays null when reading the user schema throws, and templateTokensFrom skips null entries.
    std::shared_ptr<const umessage> user;
    try {
        std::vector<UserFieldEntry> entries;
        user = MetadataHandling::UserSchema(entries);
    } catch (const std::exception& e) {
        // A damaged fields file only takes its identifiers out of the menus.
        TS_LOG_ERROR("filenameTemplateTokens") << "user schema: " << e.what();
    }
    return templateTokensFrom({gwg.get(), plain.get(), user.get()});
}

// Returns either a range to replace or a cursor position, never both; the unused members keep
// their -1.
TemplateInsertion templateInsertion(const QString& text, int selectionStart, int selectionLength,
                                    int cursor) {
    const int length = text.size();
    int a = selectionStart;
    int b = selectionStart < 0 ? -1 : selectionStart + selectionLength;
    if (a < 0 || b < 0)
        a = b = cursor;
    // Brings positions outside the text into it. The lower bound for b is the a just clamped, so
    // the range cannot turn around.
    a = std::clamp(a, 0, length);
    b = std::clamp(b, a, length);
    // Each end widens on its own until it meets a bracket. In "A<NAME>.pdf" with the cursor at 4,
    // the left scan finds '<' at 1 and the right scan '>' at 6, giving the range 1 to 7. A '>' met
    // on the left, or a '<' on the right, means the position is outside an identifier and that end
    // stays.
    for (int p = a - 1; p >= 0; --p) {
        if (text[p] == QLatin1Char('<')) {
            a = p;
            break;
        }
        if (text[p] == QLatin1Char('>'))
            break;
    }
    for (int p = b; p < length; ++p) {
        if (text[p] == QLatin1Char('>')) {
            b = p + 1;
            break;
        }
        if (text[p] == QLatin1Char('<'))
            break;
    }
    TemplateInsertion result;
    if (a == b) {
        const int position = selectionStart >= 0 ? selectionStart : cursor;
        result.cursor = b;
        if (text.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && position > length - 3)
            result.cursor = length - 4;
    } else {
        result.selectStart = a;
        result.selectEnd = b;
    }
    return result;
}

ustring checkFilenameTemplate(ustring& text, bool isPageSplit,
                              const std::vector<TemplateToken>& tokens) {
    const std::string& raw = text.str();
    const auto dot = raw.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : raw.substr(dot + 1);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "Report.PDF" is left alone
    // while "report.v2" becomes "report.v2.pdf". The caller's text is changed even if a later
    // check fails.
    if (extension.size() != 3 || (extension[0] | 0x20) != 'p' || (extension[1] | 0x20) != 'd' ||
        (extension[2] | 0x20) != 'f')
        text = ustring(raw + ".pdf");
    const std::string& full = text.str();
    for (std::size_t open = full.find('<'); open != std::string::npos;) {
        const std::size_t close = full.find('>', open);
        if (close == std::string::npos)
            break;
        // In "x<NAME>y" the brackets are at 1 and 6, so four characters from position 2 are taken:
        // "NAME".
        const ustring identifier(full.substr(open + 1, close - open - 1));
        bool known = false;
        for (const TemplateToken& token : tokens)
            known = known || token.identifier == identifier;
        if (!known)
            return ustring_load("Unknown identifier <%0> used in template.\nPlease use one of the "
                                "identifiers listed in the popup menu next to the template.\nNote "
                                "that the identifiers are case sensitive.",
                                "Preferences")
                .arg(identifier);
        open = full.find('<', close);
    }
    if (!isPageSplit) {
        // The text ends in a dot and three letters by now, so removing four characters cannot
        // underflow. Both ".pdf" and "  .pdf" leave nothing after trimming and are refused.
        if (trimmed(full.substr(0, full.size() - 4)).empty())
            return ustring_load("The filename template cannot be empty.", "Preferences");
    } else if (full.find("<PAGE>") == std::string::npos) {
        return ustring_load("The filename template must contain the \"<PAGE>\" identifier.",
                            "Preferences");
    }
    return ustring();
}
