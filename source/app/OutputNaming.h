// Output names of a delivered job: the name templates of the preferences
// ("<NAME>_<PUBC>.pdf", "<NAME>_<PAGE>.pdf") expanded with values of the
// ticket and the document name, repaired by the file-name sanitiser and cut
// to the length the target system allows.
//
// "<PAGE>" survives every step here: the post-processing engine replaces it
// by each output page's label. Lengths are counted in bytes, as the engine
// counts them, and names are only ever cut between whole UTF-8 characters.
//
// Everything here is pure over its arguments, except the schema lookup of
// FileNameFormats::current, which reads the user metadata schema.
#pragma once

#include "datastruct/TicketRecord.h"
#include "tsdb/source/DBRecords.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

class MetadataSchema;

// The page token kept in expanded names.
inline constexpr const char* kPageToken = "<PAGE>";

// Whole file names including ".pdf": with AllowLongFilenames, and otherwise
// (always when sending).
inline constexpr std::size_t kLongOutputNameLimit = 242;
inline constexpr std::size_t kShortOutputNameLimit = 23;

// The value of a four-letter name token: NAME, OPER, PUBR, PUBC, PUBN, SECN,
// SIZE, or else the first destination's user field of that name. Empty when
// the ticket, the destination, the key or the value is missing.
ustring nameTokenValue(const WTicketT& ticket, const ustring& token, const ustring& documentName);

// Every match of pattern in value replaced by the replacement (Perl syntax,
// "$1".."$3" name groups; text outside matches stays). A pattern that does
// not compile, or a match the regular-expression engine gives up on as too
// costly, leaves the value unchanged.
ustring applyFileNameFormat(const ustring& value, const ustring& pattern,
                            const ustring& replacement);

// The file-name formats (pattern, replacement) of the user metadata schema
// by element name, gathered in one pass over the schema so that each token
// costs one lookup.
class FileNameFormats {
  public:
    FileNameFormats() = default;
    explicit FileNameFormats(const MetadataSchema& schema);
    // The formats of the current user metadata schema; none when the schema
    // cannot be loaded (a damaged fields file names no formats).
    static FileNameFormats current();

    void add(const ustring& element, ustring pattern, ustring replacement);
    // Null when the element has no format with both parts.
    const std::pair<ustring, ustring>* find(const ustring& element) const;

  private:
    std::map<ustring, std::pair<ustring, ustring>> mFormats;
};

// nameTokenValue, rewritten by the token's file-name format when it is not
// empty and the schema has one.
ustring transformedTokenValue(const WTicketT& ticket, const FileNameFormats& formats,
                              const ustring& token, const ustring& documentName);

// The template with a trailing ".pdf" removed, its four-letter tokens
// replaced by their values, other tokens and an unclosed one dropped, and
// "<PAGE>" kept. The result carries no ".pdf".
ustring expandNameTemplate(const WTicketT& ticket, const ustring& documentName,
                           const ustring& nameTemplate, const FileNameFormats& formats);

// Digits given to page numbers in names: the integer part of ln(numPages)
// + 1 for the report's "numPages"; 1 when it is missing or below 1.
int pageNumberWidth(const umessage& report);

// True when the report's "numPages" is above 1 and its first "PDFMultiPage"
// problem has "fix" set.
bool reportSplitsPages(const umessage& report);

// The name with every "<PAGE>" replaced by width zeros (1 when not split).
ustring firstFileNameOf(const ustring& outputName, bool splitPages, int width);

// Cuts a name whose length with every "<PAGE>" counted as width bytes is
// above limit: removes ".pdf", then whole characters from the end of the
// text that is not a page token, keeps every "<PAGE>", appends ".pdf".
// Unchanged when the name fits.
void truncateToLimit(ustring& name, std::size_t limit, int width);

// The name repaired by the file-name sanitiser (strict, or lenient with
// anyCharacter) with the extension "pdf", its "<PAGE>" tokens kept.
ustring sanitizeOutputName(const ustring& name, bool anyCharacter);

// Removes a trailing ".pdf" in any case when the name is longer than it;
// true when it did.
bool removePdfSuffix(ustring& name);

// Whether a delivery sends (uploads) instead of accepting, and whether it
// asks for an accept folder. Without a database user: accept, no folder
// asked. A sending user is asked for a folder only when the user record
// allows keeping a copy (type value 4 clear) and KeepCopyOnSend is set.
struct DeliveryRoles {
    bool sending = false;
    bool askForFolder = false;
};
DeliveryRoles deliveryRolesFor(const DBUser* user, bool keepCopyOnSend);

// The name-length limit and the any-character switch of a delivery: long
// names only when accepting with AllowLongFilenames; when sending, any
// character only where the configuration allows UTF-8 names.
struct OutputNameRules {
    std::size_t limit = kShortOutputNameLimit;
    bool anyCharacter = false;
};
OutputNameRules outputNameRules(bool sending, bool allowLongFilenames, bool allowAnyCharacter,
                                bool utf8NamesConfigured);
