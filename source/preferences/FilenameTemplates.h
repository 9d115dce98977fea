// The file-name templates of the preferences window: the identifiers a
// template may use (the eight fixed ones, then the fields of the print-
// destination schemas and of the user schema), where the window's menus
// insert an identifier, and the check made before the templates are kept.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <QString>

#include <vector>

struct TemplateToken {
    ustring identifier;     // what stands between the angle brackets
    ustring descriptionKey; // English text of the "metadata" table
    bool operator==(const TemplateToken& other) const = default;
};

// The fixed tokens, then each schema's "elements" in order ("what" as the
// identifier, the first "title" as the description key); an identifier seen
// before is skipped, so the first one wins. Null schemas are skipped.
std::vector<TemplateToken> templateTokensFrom(const std::vector<const umessage*>& schemas);
// The tokens of the installation: the GWG and the default print-destination
// schemas and the user schema (left out when it cannot be read).
std::vector<TemplateToken> filenameTemplateTokens();

// Where an inserted "<ID>" goes in a field of that text: a cursor inside an
// identifier in brackets widens to the whole identifier; with nothing to
// replace, a cursor within ".pdf" moves in front of it.
struct TemplateInsertion {
    int selectStart = -1; // with selectEnd: the range the insertion replaces
    int selectEnd = -1;
    int cursor = -1; // when not -1: the cursor goes there, nothing is replaced
};
// selectionStart is -1 without a selection (then the cursor counts).
TemplateInsertion templateInsertion(const QString& text, int selectionStart, int selectionLength,
                                    int cursor);

// Checks a template: a text without a PDF extension gets ".pdf" appended in
// `text`; every "<...>" must be a known identifier (case counts); the export
// template must hold more than its extension; a page-split template needs
// "<PAGE>" in itself. Returns the error text to show ("Preferences" table),
// empty when the template is good.
ustring checkFilenameTemplate(ustring& text, bool isPageSplit,
                              const std::vector<TemplateToken>& tokens);
