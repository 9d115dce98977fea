// The condition language of main_ui.xml.
#include "desktop/MenuCondition.h"

#include <gtest/gtest.h>
#include <string>

using tsui::DefinedWords;
using tsui::evaluateCondition;

namespace {

struct ConditionCase {
    const char* text;
    bool expected;
};

const DefinedWords kProgram{"win", "mdi"};

TEST(MenuCondition, ValuesInThisProgram) {
    const ConditionCase cases[] = {
        {"win & !mdi", false},
        {"win && (mdi || x)", true},
        {"x", false},
        {"", true},
        {"! ! win", true},
        {"!!!win", false},
        {"!x", true},
        {"win mdi", false},
        {"(", true},    // an unmatched "(" takes the empty rest, which is true
        {"(win", true}, // ... or the rest of the text
        {"((win)", true},
        {"win)", false}, // a stray ")" is part of the word
        {"(x))", false},
        {"!", false},     // a trailing "!" is a plain word
        {"a&&&b", false}, // undefined words
        {"true", true},
        {"false", false},
        {"Win", false}, // case matters
        {"win | x", true},
        {"x | win & mdi", true}, // & before |
        {"!win | mdi", true},    // ! before |
        {"x & win | mdi", true},
        {"win & (x | (mdi & !x))", true},
        {" \twin\n ", true},
        {"win &", false},
        {"& win", false},
        {"win || ", false},
        {"win(mdi)", false}, // a group is a word of its own
        {"win & mdi & x", false},
        {"x | x | win", true},
    };
    for (const ConditionCase& c : cases)
        EXPECT_EQ(evaluateCondition(c.text, kProgram), c.expected) << '"' << c.text << '"';
}

TEST(MenuCondition, RunsOfOperatorsAreOneOperator) {
    const DefinedWords ab{"a", "b"};
    EXPECT_TRUE(evaluateCondition("a&&&b", ab));
    EXPECT_TRUE(evaluateCondition("x|||b", ab));
    EXPECT_FALSE(evaluateCondition("a & & b", ab)); // two operators, not one
}

TEST(MenuCondition, DeepNestingIsEvaluatedWithoutRecursion) {
    const size_t depth = 200000;
    const std::string nested = std::string(depth, '(') + "win" + std::string(depth, ')');
    EXPECT_TRUE(evaluateCondition(nested, kProgram));
    EXPECT_TRUE(evaluateCondition(std::string(depth, '('), kProgram));
    EXPECT_FALSE(evaluateCondition(std::string(depth, ')'), kProgram));
    std::string negations(depth + 1, '!');
    EXPECT_TRUE(evaluateCondition(negations + "x", kProgram));
}

} // namespace
