/*
 * Skips blank lines and leading white space, then gathers characters until the base's line count
 * moves or the input ends.
 */
#include "utils/parse/UAbstractParser.h"

ULineParser::ULineParser(std::istream& input) : UAbstractParser(input, ustring()) {}

bool ULineParser::read_token(Token& token) {
    token.reset();
    char c;
    if (!get_nonspace_char(c))
        return false;
    // Taken after the skip, since skipped blank lines advance the count too.
    const uint64_t start = line();
    token.text.push_back(c);
    while (get_char(c)) {
        token.text.push_back(c);
        if (line() != start)
            break; // the line-end character is kept
    }
    token.valid = true;
    token.kind = LineToken_t::line;
    return true;
}
