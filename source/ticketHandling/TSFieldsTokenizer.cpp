/*
 * Reads user field entries, each a code with an optional list of values in parentheses, from a
 * text stream. read_token splits the characters into words, commas and parentheses and skips "#"
 * comments. readUserFieldEntries takes a word as a code, looks one token ahead for "(" and lets
 * readValues consume the list, which sortValues then orders and rids of duplicates.
 */
#include "ticketHandling/TSFieldsTokenizer.h"

#include <algorithm>

namespace {

bool endsBareWord(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '"' ||
           c == '#' || c == '(' || c == ')' || c == ',';
}

} // namespace

// Reads up to the closing quote, the opening one being already consumed. Input that ends before it
// is refused through raise_unexpected.
void TSFieldsTokenizer::readQuoted(ustring& out) {
    char c;
    for (;;) {
        if (!get_char(c))
            raise_unexpected();
        if (c == '\\') {
            if (!get_char(c))
                raise_unexpected();
            switch (c) {
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            default:
                break;
            }
            out.push_back(c);
            continue;
        }
        // A doubled quote is a literal one, so "5"" x" reads as 5" x. Any other following
        // character goes back for the next token.
        if (c == '"') {
            char next;
            if (get_char(next)) {
                if (next == '"') {
                    out.push_back('"');
                    continue;
                }
                unget_char(next);
            }
            return;
        }
        out.push_back(c);
    }
}

// Words are appended to token.text, so it must be empty on entry. False means the input ended
// before a token began.
bool TSFieldsTokenizer::read_token(Token& token) {
    char c;
    for (;;) {
        if (!get_nonspace_char(c))
            return false;
        if (c != '#')
            break;
        skip_line();
    }
    token.valid = true;
    switch (c) {
    case '(':
        token.kind = TSFieldsToken_t::open;
        token.text = "(";
        return true;
    case ')':
        token.kind = TSFieldsToken_t::close;
        token.text = ")";
        return true;
    case ',':
        token.kind = TSFieldsToken_t::comma;
        token.text = ",";
        return true;
    case '"':
        token.kind = TSFieldsToken_t::word;
        readQuoted(token.text);
        return true;
    default:
        break;
    }
    token.kind = TSFieldsToken_t::word;
    token.text.push_back(c);
    while (get_char(c)) {
        if (endsBareWord(c)) {
            // The delimiter is a token of its own or starts one, so it must be read again:
            // red,blue gives a word, a comma and a word.
            unget_char(c);
            break;
        }
        token.text.push_back(c);
    }
    return true;
}

namespace {

void sortValues(std::vector<ustring>& values) {
    // The stable sort keeps equal values in reading order, so unique retains the spelling that
    // came first.
    std::stable_sort(values.begin(), values.end(),
                     [](const ustring& a, const ustring& b) { return a.collate_nocase(b) < 0; });
    values.erase(
        std::unique(values.begin(), values.end(),
                    [](const ustring& a, const ustring& b) { return a.collate_nocase(b) == 0; }),
        values.end());
}

// The values between "(" and ")": words joined by single spaces, separated
// by commas; empty values are dropped.
void readValues(TSFieldsTokenizer& tokens, std::vector<ustring>& values) {
    TSFieldsTokenizer::Token token;
    ustring value;
    auto flush = [&] {
        if (!value.empty())
            values.push_back(value);
        value.clear();
    };
    while (tokens.next_token(token)) {
        switch (token.kind) {
        case TSFieldsToken_t::word:
            // (Deep Red, , Blue) gives "Deep Red" and "Blue"; the blank between the commas adds
            // nothing.
            if (!value.empty())
                value.push_back(' ');
            value += token.text;
            break;
        case TSFieldsToken_t::comma:
            flush();
            break;
        case TSFieldsToken_t::close:
            flush();
            return;
        case TSFieldsToken_t::open:
            tokens.raise_unexpected();
        }
    }
    flush(); // the end of the file closes the list
}

} // namespace

void readUserFieldEntries(std::istream& input, const ustring& name,
                          std::vector<UserFieldEntry>& out) {
    TSFieldsTokenizer tokens(input, name);
    TSFieldsTokenizer::Token token;
    while (tokens.next_token(token)) {
        if (token.kind != TSFieldsToken_t::word)
            continue; // stray punctuation where a code is expected
        UserFieldEntry entry;
        entry.code = token.text;
        TSFieldsTokenizer::Token next;
        if (tokens.next_token(next)) {
            if (next.kind == TSFieldsToken_t::open)
                readValues(tokens, entry.values);
            else
                tokens.push_back_token(next);
        }
        sortValues(entry.values);
        out.push_back(std::move(entry));
    }
}
