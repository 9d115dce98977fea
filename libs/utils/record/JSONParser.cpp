/*
 * Splits a character stream into JSON tokens, one for each successful call of read_token. The
 * first non-blank character picks the branch: a quote, a punctuation mark, a comment, a letter, or
 * else a number. A word ends by reading one character too many and putting it back, so the next
 * call starts there. Grammar is left to the caller: a ']' straight after a '{' comes out as an
 * ordinary token.
 */
#include "utils/record/JSONParser.h"

#include <cctype>

JSONParser::JSONParser(std::istream& input) : UAbstractParser<JSON_Token>(input, "json") {}

bool JSONParser::read_token(Token& token) {
    token.reset();
    char c;
    while (get_nonspace_char(c)) {
        switch (c) {
        case '"':
            // read_quoted starts from the opening quote, so the quote goes back first.
            unget_char(c);
            read_quoted(token.text, true);
            token.kind = JSON_Token::string;
            token.valid = true;
            return true;
        case ',':
        case ':':
        case '[':
        case ']':
        case '{':
        case '}':
            token.text = ustring(&c, 1);
            token.kind = c == ','   ? JSON_Token::comma
                         : c == ':' ? JSON_Token::colon
                         : c == '[' ? JSON_Token::array_start
                         : c == ']' ? JSON_Token::array_end
                         : c == '{' ? JSON_Token::object_start
                                    : JSON_Token::object_end;
            token.valid = true;
            return true;
        case '/': {
            // A comment makes no token. The last character read goes back to
            // the input; a '/' that starts no comment is dropped.
            char next;
            if (!get_char(next))
                return false;
            if (next == '/') {
                skip_line(); // pushes back the first non-blank character itself
            } else if (next == '*') {
                char prev = next;
                char cur = 0;
                bool closed = false;
                while (get_char(cur)) {
                    if (cur == '/' && prev == '*') {
                        closed = true;
                        break;
                    }
                    prev = cur;
                }
                if (!closed)
                    return false;
                unget_char(cur);
            } else {
                unget_char(next);
            }
            continue;
        }
        default:
            break;
        }

        // std::isalpha is undefined for negative values, which a signed char holds for bytes above
        // 0x7F; hence the cast.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            ustring word(&c, 1);
            while (get_char(c)) {
                if (!std::isalpha(static_cast<unsigned char>(c))) {
                    unget_char(c);
                    break;
                }
                word.push_back(c);
                // "falsey" is refused at its sixth letter, so a long run of letters is not
                // collected whole.
                if (word.size() > 5)
                    raise_unexpected(); // longer than any keyword
            }
            // Also reached when the input ends inside the loop, so a final "true" still makes a
            // token. Case counts: "True" is refused.
            if (word == "true")
                token.kind = JSON_Token::true_word;
            else if (word == "false")
                token.kind = JSON_Token::false_word;
            else if (word == "null")
                token.kind = JSON_Token::null_word;
            else
                raise_unexpected();
            token.text = word;
            token.valid = true;
            return true;
        }

        // Whatever no branch above took lands here, a minus sign as well as a stray '#', and
        // read_number decides whether it starts a number.
        unget_char(c);
        bool real = false;
        if (!read_number(token.text, real))
            raise_unexpected();
        token.kind = real ? JSON_Token::real_number : JSON_Token::whole_number;
        token.valid = true;
        return true;
    }
    return false;
}
