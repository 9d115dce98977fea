/*
 * Builds the names under which documents are delivered, from a template, the job ticket and the
 * user's metadata schema, and prepares the delivery itself. TSDocument::outputName picks a
 * document name and a template, and expandNameTemplate fills in the four-character tokens through
 * nameTokenValue and an optional regular-expression format. The page token stays in the name as
 * text through expansion, sanitising and cutting, and firstFileNameOf turns it into zeros.
 * prepareAcceptOrSend ties this together: it settles the user's role first, since folder, length
 * limit and permitted characters depend on it, then sanitises the name and, with a dialog, cuts
 * it.
 */
#include "app/OutputNaming.h"

#include "app/PluginData.h"
#include "app/TSApplication.h"
#include "app/TSDocument.h"

#include "Output/SanitizeFilename.h"
#include "ticketHandling/FieldList.h"
#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/UserFields.h"
#include "utils/log/Logger.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Matched exactly, including case: "<page>" is an ordinary four-character token and is looked up
// like the others.
constexpr std::string_view kPage = "<PAGE>";
// Must stay in lower case, because endsWithPdf folds only the text it tests, not this constant.
constexpr std::string_view kPdf = ".pdf";

// Length given to a page token inside another token: the expanded text of
// the page token there is a 36-character stand-in, so such a token never
// has four characters and is always dropped.
constexpr std::size_t kPageStandInLength = 36;

// Stands in for "<PAGE>" while the sanitiser, which removes angle brackets,
// repairs a name; made only of characters every mode keeps.
constexpr std::string_view kSanitizePlaceholder = "33D8D4AE_B533_4E21_B206_CCFD5098E3B6";

// True for UTF-8 bytes of the form 10xxxxxx. In the pair C3 A9, C3 masks to C0 and starts a
// character, while A9 masks to 80 and continues it. Counting and cutting by whole characters both
// rest on this.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The result of get_string is not checked: the value starts out default-constructed, so a field
// that yields nothing needs no separate handling by the caller.
ustring stringAt(const umessage& message, const char* key, uint64_t index) {
    ustring value;
    message.get_string(key, index, value);
    return value;
}

// Every occurrence of `from` replaced by `to`, in one pass.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
    // The search goes on behind each match in the source text, so a replacement that itself
    // contains `from` is not replaced again. `from` must not be empty, or the position would never
    // advance.
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos;
         found = text.find(from, at)) {
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

// Counts matches that do not overlap, the same ones replacedAll would replace. `what` must not be
// empty here either.
std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace

namespace {

// Ignores the case of ASCII letters without asking the locale. A bare ".pdf" counts as a match
// here, whereas removePdfSuffix leaves such a name alone.
bool endsWithPdf(std::string_view text) {
    if (text.size() < kPdf.size())
        return false;
    const std::string_view tail = text.substr(text.size() - kPdf.size());
    for (std::size_t i = 0; i < kPdf.size(); ++i) {
        const char c = tail[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kPdf[i])
            return false;
    }
    return true;
}

} // namespace

// Removes one suffix at most, so "ad.pdf.pdf" becomes "ad.pdf". The comparison is "<=" so that a
// name consisting only of ".pdf" does not end up empty.
bool removePdfSuffix(ustring& name) {
    const std::string_view text = name.view();
    if (text.size() <= kPdf.size() || !endsWithPdf(text))
        return false;
    name = ustring(text.substr(0, text.size() - kPdf.size()));
    return true;
}

// ---- token values --------------------------------------------------------------

ustring nameTokenValue(const WTicketT& ticket, const ustring& token, const ustring& documentName) {
    // These two tokens are answered before the destination is fetched, so they work for a ticket
    // that has none.
    if (token == ustring("NAME"))
        return documentName;
    if (token == ustring("OPER"))
        return ticket.operatorName();
    // Only the first destination supplies values; the remaining tokens expand to nothing without
    // it.
    const std::shared_ptr<umessage> destination = ticket.destination(0);
    if (!destination)
        return ustring();
    const umessage& d = *destination;
    if (token == ustring("PUBR"))
        return stringAt(d, "publisher", 1);
    // This token and the next read the same field at different positions, 0 and 1, so the order of
    // the entries in the ticket matters.
    if (token == ustring("PUBC"))
        return stringAt(d, "publication", 0);
    if (token == ustring("PUBN"))
        return stringAt(d, "publication", 1);
    if (token == ustring("SECN"))
        return stringAt(d, "section", 1);
    // A positive column count takes precedence over the named size; a missing, zero or negative
    // count falls back to it.
    if (token == ustring("SIZE")) {
        int columns = 0;
        if (d.get_int("columns", 0, columns) && columns > 0)
            return ustring(std::to_string(columns));
        return stringAt(d, "namedSize", 0);
    }
    // A token that is not built in is taken as the name of a user field. A built-in token
    // therefore hides a user field of the same name.
    const std::shared_ptr<umessage> field = findUserField(d, token);
    return field ? stringAt(*field, "value", 0) : ustring();
}

ustring applyFileNameFormat(const ustring& value, const ustring& pattern,
                            const ustring& replacement) {
    // Every match is replaced and the text between matches is kept. The replacement may refer to
    // groups: pattern "([a-z]+)-([0-9]+)" with "$2_$1" turns "ad-12" into "12_ad". Compiling and
    // replacing both sit inside the try, as either can throw.
    try {
        const boost::regex expression(pattern.str(), boost::regex::perl);
        return ustring(
            boost::regex_replace(value.str(), expression, replacement.str(), boost::format_perl));
    } catch (const std::exception& e) {
        // A pattern that does not compile, or one the engine abandons as too
        // costly for this value: the value is used as it is.
        TS_LOG_INFO("applyFileNameFormat") << "file-name format not applied: " << e.what();
        return value;
    }
}

// Collects the format of each schema element under the element's name, which is also the token
// that transformedTokenValue looks up. An element with an empty format still takes its name, so a
// later one with the same name is ignored.
FileNameFormats::FileNameFormats(const MetadataSchema& schema) {
    const std::size_t count = schema.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<umessage> element = schema.elementAt(i);
        if (!element)
            continue;
        auto [pattern, replacement] = fileNameFormat(*element);
        // The first element of a name wins, as a lookup by name finds it.
        if (!mFormats.count(element->what()))
            add(element->what(), std::move(pattern), std::move(replacement));
    }
}

// Naming must work without a schema: when there is none, or loading it throws, the result is an
// empty set and token values are used unformatted.
FileNameFormats FileNameFormats::current() {
    try {
        if (const std::shared_ptr<const MetadataSchema> schema = currentMetadataSchema())
            return FileNameFormats(*schema);
    } catch (const std::exception& e) {
        TS_LOG_WARN("FileNameFormats::current") << "user metadata schema not loaded: " << e.what();
    }
    return FileNameFormats();
}

// Overwrites an entry already there; the rule that the first element wins is kept by the
// constructor, not here.
void FileNameFormats::add(const ustring& element, ustring pattern, ustring replacement) {
    mFormats[element] = {std::move(pattern), std::move(replacement)};
}

// A format counts only when pattern and replacement are both non-empty, so a format cannot be used
// to delete matched text by replacing it with nothing. The pointer refers to an entry held by this
// object and must not outlive it.
const std::pair<ustring, ustring>* FileNameFormats::find(const ustring& element) const {
    const auto found = mFormats.find(element);
    if (found == mFormats.end() || found->second.first.empty() || found->second.second.empty())
        return nullptr;
    return &found->second;
}

ustring transformedTokenValue(const WTicketT& ticket, const FileNameFormats& formats,
                              const ustring& token, const ustring& documentName) {
    const ustring value = nameTokenValue(ticket, token, documentName);
    // An empty value skips the format, so a pattern that matches empty text cannot produce a name
    // part from a field that is missing.
    if (value.empty())
        return value;
    const std::pair<ustring, ustring>* format = formats.find(token);
    return format ? applyFileNameFormat(value, format->first, format->second) : value;
}

// ---- template expansion --------------------------------------------------------

ustring expandNameTemplate(const WTicketT& ticket, const ustring& documentName,
                           const ustring& nameTemplate, const FileNameFormats& formats) {
    // The suffix goes before expansion, so the result carries none from the template and
    // prepareAcceptOrSend can append exactly one. With the document name "ad", "<NAME>_<PAGE>.pdf"
    // gives "ad_<PAGE>".
    ustring trimmed = nameTemplate;
    removePdfSuffix(trimmed);
    const std::string_view text = trimmed.view();

    // One pass. Each "<PAGE>" (found left to right, as a replace-all finds
    // them) is one unit: outside a token it is copied as it is, inside one
    // it makes the token too long to be a name token.
    std::string result;
    result.reserve(text.size());
    bool inToken = false;
    std::string token;
    std::size_t tokenLength = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, kPage.size(), kPage) == 0) {
            if (inToken)
                tokenLength += kPageStandInLength;
            else
                result.append(kPage);
            // Skips the closing bracket of the page token too, so inside another token it does not
            // end that token: in "<AB<PAGE>CD>" the token ends at the last bracket, with length 2
            // + 36 + 2, and is dropped.
            i += kPage.size();
            continue;
        }
        const char c = text[i++];
        if (!inToken) {
            if (c == '<') {
                inToken = true;
                token.clear();
                tokenLength = 0;
            } else {
                result.push_back(c);
            }
        } else if (c == '>') {
            inToken = false;
            // A token of another length vanishes together with its brackets: "a<ABC>b" gives "ab".
            // The inserted value is not scanned for tokens again.
            if (tokenLength == 4)
                result.append(
                    transformedTokenValue(ticket, formats, ustring(token), documentName).view());
        } else {
            // Characters, not bytes: a UTF-8 sequence counts once.
            if (!isContinuationByte(c))
                ++tokenLength;
            // The length stays at 4 while the continuation bytes of the fourth character arrive,
            // so that character is stored whole. Beyond it only the count matters, and the text is
            // not kept.
            if (tokenLength <= 4)
                token.push_back(c);
        }
    }
    // A token still open at the end of the template is dropped, with everything after its opening
    // bracket.
    return ustring(std::string_view(result));
}

// ---- pages -----------------------------------------------------------------------

int pageNumberWidth(const umessage& report) {
    int64_t pages = 0;
    // A missing count or one below 1 must return here, since the logarithm below needs a positive
    // number. It is the natural one: 100 pages give floor(4.6) + 1 = 5.
    if (!report.get_int64("numPages", 0, pages) || pages < 1)
        return 1;
    // Not the count of decimal digits: the width the delivered names have
    // always had (1-2 pages give 1, 3-7 give 2, 8-20 give 3, ...).
    return static_cast<int>(std::floor(std::log(static_cast<double>(pages)))) + 1;
}

bool reportSplitsPages(const umessage& report) {
    int64_t pages = 0;
    if (!report.get_int64("numPages", 0, pages) || pages <= 1)
        return false;
    // The first "PDFMultiPage" problem decides, by its "fix" flag; later ones are not looked at. A
    // missing flag means no split.
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; report.get_message_ptr("problems", i, problem); ++i) {
        if (problem && problem->what() == ustring("PDFMultiPage")) {
            bool fix = false;
            return problem->get_bool("fix", 0, fix) && fix;
        }
    }
    return false;
}

ustring firstFileNameOf(const ustring& outputName, bool splitPages, int width) {
    // With splitting and width 3, "ad_<PAGE>" becomes "ad_000". Without splitting, the width is
    // ignored and a page token becomes a single "0".
    const std::string zeros(splitPages ? static_cast<std::size_t>(std::max(width, 1)) : 1, '0');
    return ustring(replacedAll(outputName.view(), kPage, zeros));
}

// ---- truncation --------------------------------------------------------------------

void truncateToLimit(ustring& name, std::size_t limit, int width) {
    const std::string_view text = name.view();
    const std::size_t pages = countOf(text, kPage);
    const std::size_t pageWidth = static_cast<std::size_t>(std::max(width, 0));
    // The limit applies to the bytes of the final name, so each page token counts with its
    // number's width and not its own 6 bytes. "abcdefgh_<PAGE>.pdf" has 19 bytes and, at width 2,
    // counts as 15; a limit of 12 leaves an excess of 3.
    const std::size_t expanded = text.size() - pages * kPage.size() + pages * pageWidth;
    if (expanded <= limit)
        return;
    std::size_t excess = expanded - limit;

    // The suffix goes also when it is all there is: a bare ".pdf" is not a
    // name to cut into.
    std::string_view stem = text;
    if (endsWithPdf(stem))
        stem.remove_suffix(kPdf.size());
    // The text between the page tokens, cut from the last piece backwards.
    std::vector<std::string> pieces;
    {
        const std::string_view s = stem;
        std::size_t at = 0;
        for (std::size_t found = s.find(kPage); found != std::string_view::npos;
             found = s.find(kPage, at)) {
            pieces.emplace_back(s.substr(at, found - at));
            at = found + kPage.size();
        }
        pieces.emplace_back(s.substr(at));
    }
    // Page tokens are never cut, only the text around them. In the example above the piece after
    // the token is empty, so "_", "h" and "g" go from the first piece, giving "abcdef<PAGE>.pdf",
    // which counts as 6 + 2 + 4 = 12.
    for (auto piece = pieces.rbegin(); piece != pieces.rend() && excess > 0; ++piece) {
        std::string& p = *piece;
        while (!p.empty() && excess > 0) {
            // The last whole character: its lead byte and up to three
            // continuation bytes.
            std::size_t start = p.size() - 1;
            for (int back = 0; back < 3 && start > 0 && isContinuationByte(p[start]); ++back)
                --start;
            const std::size_t removed = p.size() - start;
            p.erase(start);
            // Removing a character of several bytes can take more than is needed; the excess is
            // unsigned, so it is set to 0 rather than allowed to wrap around.
            excess = removed >= excess ? 0 : excess - removed;
        }
    }
    // There is one piece more than there are page tokens, empty ones included, so a token goes
    // before every piece but the first. The suffix is written back in lower case, whatever its
    // case was.
    std::string result;
    result.reserve(stem.size() + kPdf.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result.append(kPage);
        result.append(pieces[i]);
    }
    result.append(kPdf);
    name = ustring(std::string_view(result));
}

// The placeholder goes in before the sanitiser and comes out after it, so callers pass and receive
// names with "<PAGE>" in them and can cut the result with truncateToLimit.
ustring sanitizeOutputName(const ustring& name, bool anyCharacter) {
    ustring repaired(replacedAll(name.view(), kPage, kSanitizePlaceholder));
    SanitizeFilename(repaired, anyCharacter ? kSanitizeLenient : kSanitizeStrict, "pdf");
    return ustring(replacedAll(repaired.view(), kSanitizePlaceholder, kPage));
}

// ---- delivery rules ------------------------------------------------------------------

DeliveryRoles deliveryRolesFor(const DBUser* user, bool keepCopyOnSend) {
    DeliveryRoles roles;
    // Without a known user the roles keep the defaults of DeliveryRoles.
    if (user == nullptr)
        return roles;
    roles.sending = user->hasUserTypeFlag1();
    // Whoever does not send must choose a folder. A sender is asked only when a copy is to be kept
    // and the second user flag permits it.
    roles.askForFolder = !roles.sending || (user->lacksUserTypeFlag4() && keepCopyOnSend);
    return roles;
}

OutputNameRules outputNameRules(bool sending, bool allowLongFilenames, bool allowAnyCharacter,
                                bool utf8NamesConfigured) {
    OutputNameRules rules;
    rules.anyCharacter = allowAnyCharacter;
    rules.limit = allowLongFilenames ? kLongOutputNameLimit : kShortOutputNameLimit;
    // Sending overrides the user's own settings: the short limit applies even when long names are
    // allowed, and the lenient character set also needs the UTF-8 configuration.
    if (sending) {
        rules.limit = kShortOutputNameLimit;
        rules.anyCharacter = allowAnyCharacter && utf8NamesConfigured;
    }
    return rules;
}

// ---- the document's names ------------------------------------------------------------

namespace {

// A preference stored as empty text counts as not set, so a template is never empty.
ustring preferenceOr(const char* key, const char* fallback) {
    ustring value = TSPreferences::read(key);
    return value.empty() ? ustring(fallback) : value;
}

// Asked once per process: the configuration does not change while the
// program runs.
bool utf8NamesConfigured() {
    static const bool configured = getConfigValue(ustring("MISC")).contains("-UTF8");
    return configured;
}

ustring withGroupNumber(const ustring& name, int group) {
    return ustring(name.str() + "_" + std::to_string(group));
}

bool hasProblemOfKind(const umessage& report, const char* kind) {
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; report.get_message_ptr("problems", i, problem); ++i)
        if (problem && problem->what() == ustring(kind))
            return true;
    return false;
}

} // namespace

ustring TSDocument::expandFileNameTemplate(const WTicketT& ticketToUse, const ustring& documentName,
                                           const ustring& nameTemplate) const {
    // The formats are requested anew for each expansion; the temporary lives until the call
    // returns, so the pointers that find hands out stay valid throughout.
    return expandNameTemplate(ticketToUse, documentName, nameTemplate, FileNameFormats::current());
}

bool TSDocument::willSplitPages() const {
    return reportSplitsPages(currentReport());
}

ustring TSDocument::outputName() const {
    ustring name;
    if (pluginData())
        name = pluginData()->documentName;
    if (name.empty())
        name = inputFile.name(false);
    // The suffix must go before the group number is added: "ad.pdf" in group 2 becomes "ad_2" and
    // not "ad.pdf_2".
    removePdfSuffix(name);
    if (groupNumber > 1)
        name = withGroupNumber(name, groupNumber);
    const ustring nameTemplate = willSplitPages()
                                     ? preferenceOr("PageSplitNameFormat", "<NAME>_<PAGE>.pdf")
                                     : preferenceOr("ExportNameFormat", "<NAME>.pdf");
    return expandFileNameTemplate(ticket, name, nameTemplate);
}

ustring TSDocument::firstOutputFileName() const {
    return firstFileNameOf(outputName(), willSplitPages(), pageNumberWidth(currentReport()));
}

ustring TSDocument::documentTitle() const {
    ustring title;
    if (pluginData())
        title = pluginData()->documentName;
    if (title.empty() && inputFile.path_text().size() > 2) {
        title = inputFile.name(false);
        if (title.empty())
            title = inputFile.path_text();
    }
    if (!title.empty() && groupNumber > 1) {
        // Unlike outputName, the title keeps its suffix, so the group number is slipped in before
        // it: "ad.pdf" in group 2 becomes "ad_2.pdf".
        const bool hadPdf = removePdfSuffix(title);
        title = withGroupNumber(title, groupNumber);
        if (hadPdf)
            title += ".pdf";
    }
    return title;
}

bool TSDocument::filenameIsLegal() const {
    return !hasProblemOfKind(currentReport(), "IllegalFilename");
}

// Returns the folder and name to deliver to, or nothing when a needed view is absent, a choice or
// warning is not confirmed, or the folder cannot be made. deliveryMode and notOnHold are set
// before these exits and keep their new values. The returned name may still contain page tokens.
std::optional<TSDocument::DeliveryTarget> TSDocument::prepareAcceptOrSend(bool withDialog) {
    std::shared_ptr<TSDBReader> reader;
    if (theApplication != nullptr)
        reader = theApplication->openDatabaseReader();
    std::optional<DBUser> user;
    if (reader)
        user = reader->getUser();
    const DeliveryRoles roles =
        deliveryRolesFor(user ? &*user : nullptr, TSPreferences::isSet("KeepCopyOnSend"));

    // Reset first, so that a value from an earlier call does not survive into a delivery that is
    // not a sending one.
    notOnHold = false;
    bool forcedOnHold = false;
    if (roles.sending) {
        // The mode encodes two choices: 1 and 2 are sending, 3 and 4 are not, and the even number
        // of each pair is the one with the dialog.
        deliveryMode = withDialog ? 2 : 1;
        forcedOnHold = currentReport().bool_at_path_or("checkReport/forceOnHold", false);
        notOnHold = !forcedOnHold;
    } else {
        deliveryMode = withDialog ? 4 : 3;
    }

    UFileSpecCore chosenFolder;
    if (roles.askForFolder) {
        if (view == nullptr)
            return std::nullopt;
        view->chooseAcceptFolder(chosenFolder);
        if (chosenFolder.path_text().empty() || !chosenFolder.is_directory())
            return std::nullopt;
    }
    // The split warning concerns senders only. Without a view nobody can confirm it, so the
    // delivery stops.
    if (roles.sending && willSplitPages() && (view == nullptr || !view->warnPageSplit()))
        return std::nullopt;

    const ustring name = outputName() + ".pdf";
    const OutputNameRules rules = outputNameRules(roles.sending, allowLongFilenames(),
                                                  allowAnyCharacter(), utf8NamesConfigured());
    // Names from the template may hold anything the ticket holds: every
    // delivered name passes the sanitiser, with or without the dialog.
    ustring repaired = sanitizeOutputName(name, rules.anyCharacter);

    if (withDialog) {
        if (view == nullptr)
            return std::nullopt;
        truncateToLimit(repaired, rules.limit, pageNumberWidth(currentReport()));
        // A cut that ends on a dot leaves two before ".pdf", which the
        // dialog's own check refuses: the cut name passes the sanitiser
        // again (it only removes, so the name stays within the limit).
        repaired = sanitizeOutputName(repaired, rules.anyCharacter);
        UFileSpecCore folder;
        if (!view->askAcceptAs(repaired, folder, roles.sending, roles.askForFolder, forcedOnHold,
                               &notOnHold, static_cast<int>(rules.limit), rules.anyCharacter))
            return std::nullopt;
        return DeliveryTarget{folder, repaired};
    }

    UFileSpecCore folder = chosenFolder;
    if (!roles.askForFolder) {
        folder = workFolder;
        folder.append(ustring("Accept"));
        // The "Accept" folder below the work folder is created on first use.
        if (!folder.is_directory() && !folder.mkdir())
            return std::nullopt;
    }
    return DeliveryTarget{folder, repaired};
}
