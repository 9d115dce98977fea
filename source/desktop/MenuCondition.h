// The condition language of main_ui.xml ("win && (mdi || x)", "!mdi").
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tsui {

// The words a condition may test; "win" always, "mdi" while the program has
// its document area.
using DefinedWords = std::set<std::string>;

// The value of a cond attribute against the defined words. An empty text is
// true. Words are compared exactly; "true" and "false" may be written. "!"
// binds tighter than "&" (any run of them), which binds tighter than "|";
// two negations in a row cancel; parentheses group, an unmatched "(" takes
// the rest of the text, a stray ")" is part of a word. Anything that does not
// fold to exactly one true word (two words side by side, an operator without
// an operand) is false. Time and memory grow linearly with the text.
bool evaluateCondition(std::string_view text, const DefinedWords& defined);

} // namespace tsui
