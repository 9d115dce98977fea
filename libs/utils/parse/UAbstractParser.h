// Tokenizer bases shared by every hand-written text reader.
//
// UAbstractParserBase reads a std::istream one character at a time. It
// recognises UTF-16 input by its first bytes and hands every character on as
// UTF-8 bytes, counts lines (CR, LF and CR LF each end one line), lets the
// tokenizer push characters back and offers a few lexical routines. Reading
// never throws: the end of the input, a failed stream and a UTF-16 unit that
// cannot be converted all show as a false result.
//
// UAbstractParser<T> adds typed tokens with push-back; ULineParser delivers
// one token per non-blank line.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

class UAbstractParserBase {
  public:
    enum class TextMode { bytes, utf16_be, utf16_le };

    // Throws std::runtime_error("invalid stream") when the stream has its fail
    // or bad bit set. The stream is not owned and must outlive the parser.
    UAbstractParserBase(std::istream& input, const ustring& name);
    virtual ~UAbstractParserBase();
    UAbstractParserBase(const UAbstractParserBase&) = delete;
    UAbstractParserBase& operator=(const UAbstractParserBase&) = delete;

    uint64_t line() const noexcept { return m_line; }
    TextMode mode() const noexcept { return m_mode; }
    const ustring& name() const noexcept { return m_name; }

    // The next character (one UTF-8 byte); false at the end of the input.
    bool get_char(char& c);
    // Like get_char, skipping C-locale white space.
    bool get_nonspace_char(char& c);
    // Pushes a character back; the last pushed is read first. 0 is ignored.
    void unget_char(char c);

    // A double-quoted string with backslash escapes; adjacent quoted strings
    // (white space between them) join into one text. False when the next
    // non-blank character is not a double quote (it is pushed back). With
    // unicode_escapes, \uXXXX (a surrogate pair as two of them) stands for
    // that character in UTF-8; a lone surrogate gives U+FFFD, and a \u
    // without four hex digits stands for a plain 'u'.
    bool read_quoted(ustring& out, bool unicode_escapes = false);
    // The characters up to the next CR or LF, which is pushed back.
    ustring read_rest_of_line();
    // The text of a decimal number: [+-]digits[.digits][(E|e)[+-]digits].
    // real is set when a point or an exponent is present.
    bool read_number(ustring& out, bool& real);
    // Discards the rest of the current line and the white space after it.
    void skip_line();

    // Throws std::runtime_error("unexpected element in <name> at line <n>");
    // "stream" stands in for an empty name.
    [[noreturn]] void raise_unexpected() const;

  private:
    bool read_raw_byte(unsigned char& b);
    // After "\u": the four hex digits as a value, or -1 (what was read of
    // them is pushed back).
    long read_hex4();
    // After "\u": the escape's character appended in UTF-8.
    void read_unicode_escape(ustring& out);

    std::istream& m_input;
    ustring m_name;
    uint64_t m_line = 1;
    TextMode m_mode = TextMode::bytes;
    std::vector<char> m_pending; // stack: back() is read first
    std::string m_head;          // first bytes that were not a byte-order mark
    std::size_t m_head_pos = 0;
    char m_last = 0;
    bool m_ended = false; // the stream part of the input has ended
};

template <class T> class UAbstractParser : public UAbstractParserBase {
  public:
    struct Token {
        bool valid = false;
        T kind{};
        ustring text;

        void reset() {
            valid = false;
            text.clear();
        }
    };

    using UAbstractParserBase::UAbstractParserBase;

    // The last pushed-back token, else a freshly read one.
    bool next_token(Token& token) {
        if (!m_pending_tokens.empty()) {
            token = std::move(m_pending_tokens.back());
            m_pending_tokens.pop_back();
            return true;
        }
        token.reset();
        return read_token(token);
    }

    // Pushes a valid token back; an invalid one is dropped.
    void push_back_token(Token token) {
        if (token.valid)
            m_pending_tokens.push_back(std::move(token));
    }

    // Reads one token, sets valid, kind and text, and answers valid.
    virtual bool read_token(Token& token) = 0;

  private:
    std::vector<Token> m_pending_tokens; // stack: back() is returned first
};

enum class LineToken_t : int32_t { line = 1 };

// One token per non-blank line: the text runs from the line's first non-blank
// character through its line-end character (CR or LF); a last line without a
// line end comes without one.
class ULineParser : public UAbstractParser<LineToken_t> {
  public:
    explicit ULineParser(std::istream& input);
    bool read_token(Token& token) override;
};
