// The condition language of main_ui.xml. Input: byte 0 picks the defined
// words, the rest is the condition.
//
// Checked: the linear evaluation agrees with a literal reading of the
// language's rules (groups rewritten as " true "/" false " text from the
// left, then tokens folded: double negation, negation, conjunction,
// disjunction) on inputs short enough for that quadratic reading.
#include "desktop/MenuCondition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tsui::DefinedWords;

// "false" has no special case: it fails only because it is normally not a defined word.
bool holds(const std::string& t, const DefinedWords& d) {
    return t == "true" || d.count(t) != 0;
}

// Works on its own copy of the text, since groups are replaced in place. Empty text holds, so "()"
// becomes " true ".
bool literal(std::string t, const DefinedWords& d) {
    if (t.empty())
        return true;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '(')
            continue;
        // Depth finds the partner of this parenthesis: "(a(b)c)d" gives inner "a(b)c" and rest
        // "d". An unclosed group takes everything to the end.
        int depth = 1;
        size_t j = i + 1;
        for (; j < t.size(); ++j) {
            if (t[j] == '(')
                ++depth;
            else if (t[j] == ')' && --depth == 0)
                break;
        }
        const bool matched = j < t.size();
        const std::string inner = t.substr(i + 1, matched ? j - i - 1 : std::string::npos);
        const std::string rest = matched ? t.substr(j + 1) : std::string();
        // The spaces keep the result from merging with its neighbours: "x(win)y" becomes three
        // words, not one.
        t = t.substr(0, i) + (literal(inner, d) ? " true " : " false ") + rest;
    }
    std::vector<std::string> tok;
    std::string word;
    auto end = [&] {
        if (!word.empty())
            tok.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            end();
        } else if (c == '!') {
            end();
            tok.push_back("not");
        } else if (c == '&' || c == '|') {
            end();
            // A run of one sign is a single operator, so "&", "&&" and "&&&" are equal, while "&|"
            // gives two tokens.
            while (i + 1 < t.size() && t[i + 1] == c)
                ++i;
            tok.push_back(c == '&' ? "and" : "or");
        } else {
            word.push_back(c);
        }
    }
    end();
    // Pairs must go before single negations; otherwise "not not win" would negate the word "not"
    // and leave two tokens. Three in a row leave one.
    for (size_t i = 0; i + 1 < tok.size();) {
        if (tok[i] == "not" && tok[i + 1] == "not")
            tok.erase(tok.begin() + long(i), tok.begin() + long(i) + 2);
        else
            ++i;
    }
    for (size_t i = 0; i < tok.size(); ++i) {
        if (tok[i] == "not" && i + 1 < tok.size()) {
            tok[i] = holds(tok[i + 1], d) ? "false" : "true";
            tok.erase(tok.begin() + long(i) + 1);
        }
    }
    // The whole "and" pass runs before "or", so "and" binds tighter. After a fold i stays put, as
    // the next operator has moved to that place: "a and b and c" folds twice at index 1.
    for (const char* op : {"and", "or"}) {
        for (size_t i = 0; i < tok.size();) {
            if (tok[i] == op && i > 0 && i + 1 < tok.size()) {
                const bool a = holds(tok[i - 1], d), b = holds(tok[i + 1], d);
                const bool v = std::string(op) == "and" ? (a && b) : (a || b);
                tok[i - 1] = v ? "true" : "false";
                tok.erase(tok.begin() + long(i), tok.begin() + long(i) + 2);
            } else {
                ++i;
            }
        }
    }
    // Leftover tokens mean false, as in "win mdi" or "win and". Text of spaces alone has no token
    // and is false too, unlike empty text.
    return tok.size() == 1 && holds(tok[0], d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The last set defines words the language itself uses: there the "false" written by a fold
    // reads as true again, so "!true" holds.
    static const DefinedWords sets[] = {{"win", "mdi"}, {"win"}, {}, {"a", "b"}, {"false", "not"}};
    const DefinedWords& defined = sets[data[0] % 5];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool value = tsui::evaluateCondition(text, defined);
    // Longer texts are still evaluated above, just not compared.
    if (text.size() <= 512 && value != literal(text, defined))
        std::abort();
    return 0;
}
