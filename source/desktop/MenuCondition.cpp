#include "desktop/MenuCondition.h"

#include <vector>

namespace tsui {
namespace {

const std::string kNot = "not";
const std::string kAnd = "and";
const std::string kOr = "or";
const std::string kTrue = "true";
const std::string kFalse = "false";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool holds(const std::string& token, const DefinedWords& defined) {
    return token == kTrue || defined.count(token) != 0;
}

// Negation, left to right: "not" and the token after it become one truth
// word. Runs of "not" were already reduced to their parity. A trailing "not"
// stays a plain word.
std::vector<std::string> foldNot(std::vector<std::string>&& tokens, const DefinedWords& defined) {
    std::vector<std::string> out;
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == kNot && i + 1 < tokens.size()) {
            out.push_back(holds(tokens[i + 1], defined) ? kFalse : kTrue);
            ++i;
        } else {
            out.push_back(std::move(tokens[i]));
        }
    }
    return out;
}

// A binary operator, left to right: the operator and its two neighbours
// become one truth word, which is then the left neighbour of the next one,
// so a chain folds from the left. An operator without a neighbour on either
// side stays a plain word.
std::vector<std::string> foldBinary(std::vector<std::string>&& tokens, const std::string& op,
                                    bool isAnd, const DefinedWords& defined) {
    std::vector<std::string> out;
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == op && !out.empty() && i + 1 < tokens.size()) {
            const bool left = holds(out.back(), defined);
            const bool right = holds(tokens[i + 1], defined);
            out.back() = (isAnd ? (left && right) : (left || right)) ? kTrue : kFalse;
            ++i;
        } else {
            out.push_back(std::move(tokens[i]));
        }
    }
    return out;
}

// The tokens of one parenthesis level, with the word being read.
struct Level {
    std::vector<std::string> tokens;
    std::string word;
    bool empty = true; // no character of the text belongs to the level yet

    void endWord() {
        if (!word.empty())
            addWord(std::move(word));
        word.clear();
    }
    void addOperator(const std::string& op) {
        endWord();
        addWord(std::string(op));
    }
    // Two "not" in a row cancel (the words not, and, or written out act as
    // the operators they name).
    void addWord(std::string&& w) {
        if (w == kNot && !tokens.empty() && tokens.back() == kNot)
            tokens.pop_back();
        else
            tokens.push_back(std::move(w));
    }
    bool value(const DefinedWords& defined) {
        if (empty) // "()" and an unmatched "(" at the end: an empty text is true
            return true;
        endWord();
        std::vector<std::string> t = foldNot(std::move(tokens), defined);
        t = foldBinary(std::move(t), kAnd, true, defined);
        t = foldBinary(std::move(t), kOr, false, defined);
        return t.size() == 1 && holds(t.front(), defined);
    }
};

} // namespace

bool evaluateCondition(std::string_view text, const DefinedWords& defined) {
    if (text.empty())
        return true;
    // One level per open parenthesis, kept on the heap: the nesting depth is
    // bounded only by the text.
    std::vector<Level> levels(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ')' && levels.size() > 1) { // closes the innermost group
            const bool inner = levels.back().value(defined);
            levels.pop_back();
            levels.back().endWord();
            levels.back().addWord(std::string(inner ? kTrue : kFalse));
            continue;
        }
        Level& level = levels.back();
        level.empty = false;
        if (c == '(') {
            level.endWord();
            levels.emplace_back();
        } else if (isBlank(c)) {
            level.endWord();
        } else if (c == '!') {
            level.addOperator(kNot);
        } else if (c == '&' || c == '|') {
            while (i + 1 < text.size() && text[i + 1] == c)
                ++i;
            level.addOperator(c == '&' ? kAnd : kOr);
        } else {
            level.word.push_back(c);
        }
    }
    // An unmatched "(" takes the rest of the text.
    while (levels.size() > 1) {
        const bool inner = levels.back().value(defined);
        levels.pop_back();
        levels.back().endWord();
        levels.back().addWord(std::string(inner ? kTrue : kFalse));
    }
    return levels.back().value(defined);
}

} // namespace tsui
