// The PostScript calculator function: results checked against Ghostscript
// (tests/data/colour/calculator_cases.txt, made by the script beside it),
// the integer/real rules and failure codes of the operators, compilation
// failures, and the limits that keep damaged programs inside their stacks.
#include "IO/LPdfPDFStream.h"
#include "Resource/Functions/LPdfPostscriptFunction.h"
#include "colour_fixture.h"

#include <zlib.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

using colourtest::ColourDoc;
using colourtest::Failure;
using colourtest::FailureOf;
using colourtest::Stream;
using colourtest::Values;

namespace {

// A one-input function with room for n outputs and no effective clipping.
std::shared_ptr<LPdfPostscriptFunction> Program(const std::string& inText, size_t inOutputs = 1,
                                                PdfDoubles inDomain = Values({-1e9, 1e9})) {
    // The number of pairs in the range decides how many results the function takes off its stack,
    // so inOutputs has to match what the program leaves behind.
    PdfDoubles range;
    for (size_t i = 0; i < inOutputs; ++i) {
        range.push_back(-1e12);
        range.push_back(1e12);
    }
    return LPdfPostscriptFunction::NewFromProgram(inText, inDomain, range);
}

// Compiles and runs a program on one input. A program that was not made is recorded as a test
// failure and gives an empty result, so callers check the size before they index it.
PdfDoubles Evaluate(const std::string& inText, double inInput, size_t inOutputs = 1) {
    auto function = Program(inText, inOutputs);
    EXPECT_TRUE(function) << inText;
    PdfDoubles out;
    if (function)
        function->Calculate(Values({inInput}), out);
    return out;
}

// Runs a program that compiles but is expected to fail while running. Compilation stays outside
// FailureOf, so a compile error surfaces as an exception of its own and can't pass for the
// operator failure under test.
Failure EvaluateFailure(const std::string& inText, double inInput = 0, size_t inOutputs = 1) {
    auto function = Program(inText, inOutputs);
    EXPECT_TRUE(function) << inText;
    PdfDoubles out;
    return FailureOf([&] { function->Calculate(Values({inInput}), out); });
}

// Packs data in the zlib format that FlateDecode reads. The buffer starts at the worst-case size
// from compressBound; compress2 then writes the real length back into size, and the string is cut
// to it.
std::string Deflated(const std::string& inData) {
    uLongf size = compressBound(uLong(inData.size()));
    std::string out(size_t(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(inData.data()), uLong(inData.size()), 9);
    out.resize(size_t(size));
    return out;
}

// Gives the four-character code of a failure, or an empty string when nothing failed, so a
// comparison with an expected code also catches a missing failure.
std::string Code(const Failure& inFailure) {
    return inFailure.code ? PdfFourCCText(inFailure.code) : std::string();
}

} // namespace

// Each line of the case file reads input|program|results, with the results separated by blanks.
// The number of results on the line sets the number of outputs the program is run with.
TEST(CalculatorFunction, AgreesWithGhostscript) {
    std::ifstream cases(std::string(TS_TEST_DATA_DIR) + "/colour/calculator_cases.txt");
    ASSERT_TRUE(cases.good());
    std::string line;
    int checked = 0;
    while (std::getline(cases, line)) {
        std::istringstream fields(line);
        std::string input, program, results;
        std::getline(fields, input, '|');
        std::getline(fields, program, '|');
        std::getline(fields, results);
        std::vector<double> expected;
        std::istringstream values(results);
        // The classic locale fixes the decimal point as a dot, whatever the global locale of the
        // test run is.
        values.imbue(std::locale::classic());
        for (double v; values >> v;)
            expected.push_back(v);
        // A line without a readable result would otherwise pass with nothing compared.
        ASSERT_FALSE(expected.empty()) << line;
        std::istringstream inputText(input);
        inputText.imbue(std::locale::classic());
        double x = 0;
        inputText >> x;
        const PdfDoubles out = Evaluate(program, x, expected.size());
        ASSERT_EQ(out.size(), expected.size()) << line;
        // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 0.5
        // allows 0.00001, an expected 270 allows 0.0027.
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << line;
        ++checked;
    }
    // Guards against a case file that was cut short, which would leave the loop with little or
    // nothing to check.
    EXPECT_GE(checked, 30);
}

// Integers are 32 bits wide, and a result that does not fit becomes a real: 2147483647 1 add gives
// 2147483648. The programs form the lowest integer as -2147483647 1 sub. Right shifts copy the
// sign bit, so -8 shifted by -1 is -4 and -1 stays -1 however far it is shifted, and mod takes the
// sign of the dividend, so -7 2 mod is -1.
TEST(CalculatorFunction, IntegerAndRealRules) {
    struct Case {
        const char* program;
        double expected;
    } cases[] = {
        {"{ pop 2147483647 1 add }", 2147483648.0},
        {"{ pop -2147483647 1 sub abs }", 2147483648.0},
        {"{ pop -2147483647 1 sub neg }", 2147483648.0},
        {"{ pop 1 31 bitshift }", -2147483648.0},
        {"{ pop -8 -1 bitshift }", -4},
        // Shifts of 32 or more move every bit out.
        {"{ pop 1 32 bitshift }", 0},
        {"{ pop -1 -40 bitshift }", -1},
        {"{ pop 5 -40 bitshift }", 0},
        // The one quotient that does not fit in 32 bits, and its remainder.
        {"{ pop -2147483647 1 sub -1 idiv }", 2147483648.0},
        {"{ pop -2147483647 1 sub -1 mod }", 0},
        {"{ pop -7 2 mod }", -1},
        {"{ pop 7 round }", 7},
        {"{ pop -1.2 round }", -1},
        {"{ pop true 1 eq { 1 } { 0 } ifelse }", 1},
        {"{ pop 0 1 atan }", 0},
        {"{ pop -1 0 atan }", 270},
        {"{ pop 0 ln }", -1e12}, // negative infinity, held by the Range
        {"{ pop 3.9 cvi }", 3},
        {"{ pop -3.9 cvi }", -3},
        {"{ }", 0.25},
    };
    for (const Case& c : cases) {
        // The input 0.25 lies on the stack when a program starts. That is why the cases begin with
        // pop, and why the empty program returns 0.25.
        const PdfDoubles out = Evaluate(c.program, 0.25);
        ASSERT_EQ(out.size(), 1u) << c.program;
        EXPECT_DOUBLE_EQ(out[0], c.expected) << c.program;
    }
}

// The codes fall into groups: psTy for operands of the wrong type, psRn for values an operator
// can't take, psUf for too few operands, and ps!? for entries left on a stack at the end. The
// input counts as an entry: "{ 1 }" fails because the one output takes the 1 and the input stays
// behind.
TEST(CalculatorFunction, OperatorFailuresHaveTheirCodes) {
    struct Case {
        const char* program;
        const char* code;
        // The wording of the check that failed, compared exactly; it is empty for failures that
        // carry a code alone.
        const char* text;
    } cases[] = {
        {"{ pop 1 0 div }", "psRn", "tok2.getNum() == 0"},
        {"{ pop 0 0 div }", "psRn", "tok2.getNum() == 0"},
        {"{ pop 1 0 idiv }", "psRn", "tok2.getInt() == 0"},
        {"{ pop 1 0 mod }", "psRn", "tok2.getInt() == 0"},
        {"{ pop 1.5 2 idiv }", "psTy", "!tok1.isInt() || !tok2.isInt()"},
        {"{ pop true 1 and }", "psTy", "!tok1.isInt() || !tok2.isInt()"},
        {"{ pop true abs }", "psTy", "!tok1.isNum()"},
        {"{ pop -1 ln }", "psRn", ""},
        {"{ pop -1 sqrt }", "psRn", "tok1.getNum() < 0"},
        {"{ pop -8 0.5 exp }", "psRn", ""},
        {"{ pop 0 -1 exp }", "psRn", ""},
        {"{ pop 0 0 atan }", "psRn", "( tok1.getNum() == 0 ) && ( tok2.getNum() == 0 )"},
        {"{ pop 10000000000.0 cvi }", "psRn", "!( v >= -2147483648.0 && v <= 2147483647.0 )"},
        {"{ pop add }", "psUf", ""},
        {"{ pop dup }", "psUf", "mStackPtr == mStack"},
        {"{ 1 -1 copy }", "psRn", "n < 0"},
        {"{ 5 copy }", "psUf", "n > ( mStackPtr - mStack )"},
        {"{ 3 index }", "psUf", "n > ( mStackPtr - mStack )"},
        {"{ 1 2 5 1 roll }", "psUf", "n > ( mStackPtr - mStack )"},
        {"{ 1.0 1 roll }", "psTy", "!tok1.isInt() || !tok2.isInt()"},
        {"{ 1 if }", "psTy", "Expected a function"},
        {"{ {1} ifelse }", "psTy", "Expected a function"},
        {"{ 1 {2} if }", "psTy", "!tok1.isBool()"},
        {"{ {1} {2} {3} true ifelse }", "psTy", "Unexpected function"},
        {"{ 1 }", "ps!?", "mStackPtr != mStack"},
        {"{ pop 1 {2} }", "ps!?", "mFuncStackPtr != mFuncStack"},
        {"{ pop }", "psUf", ""},
    };
    for (const Case& c : cases) {
        const Failure failure = EvaluateFailure(c.program);
        EXPECT_EQ(Code(failure), c.code) << c.program;
        EXPECT_EQ(failure.text, c.text) << c.program;
    }
    // cvi of a NaN input.
    auto cvi = Program("{ cvi }");
    PdfDoubles out;
    // Both comparisons with NaN are false, so the negated range check of cvi refuses it along with
    // the numbers that are too large.
    EXPECT_EQ(Code(FailureOf([&] { cvi->Calculate(Values({std::nan("")}), out); })), "psRn");
    // The outputs are stored before the stacks are checked.
    auto extra = Program("{ pop 1 {2} }");
    // The failure itself is already covered by the table above; this run is made for what it
    // leaves in out.
    FailureOf([&] { extra->Calculate(Values({0.5}), out); });
    EXPECT_EQ(out, Values({1}));
    // A wrong input count leaves the outputs untouched.
    out = Values({7, 7});
    // The function has one domain pair and is given two inputs. The count is checked before
    // anything is stored, so the two sevens survive.
    const Failure count = FailureOf([&] { extra->Calculate(Values({1, 2}), out); });
    EXPECT_EQ(Code(count), "pAsr");
    EXPECT_EQ(out, Values({7, 7}));
}

// The input takes one of the hundred places, so 99 pushed numbers fill the stack exactly.
TEST(CalculatorFunction, OperandStackHoldsAHundredEntries) {
    std::string fits = "{";
    for (int i = 0; i < 99; ++i)
        fits += " 1";
    fits += " }";
    EXPECT_EQ(Evaluate(fits, 0, 100).size(), 100u);
    std::string overflows = fits;
    // Inserting at size - 1 puts the extra number just before the closing brace, which makes it
    // entry 101.
    overflows.insert(overflows.size() - 1, "1 ");
    EXPECT_EQ(Code(EvaluateFailure(overflows, 0, 101)), "psOf");
    // Only the input is left once the count 60 is popped, so the first copy already lacks operands
    // and the stack can't overflow here.
    EXPECT_EQ(Code(EvaluateFailure("{ 60 copy 60 copy }", 0, 1)), "psUf");
    // The input and 60 numbers make 61 entries. The count is popped, and copying 60 more would
    // need 121 places.
    EXPECT_EQ(
        Code(EvaluateFailure("{ 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25"
                             " 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47"
                             " 48 49 50 51 52 53 54 55 56 57 58 59 60 60 copy }",
                             0, 1)),
        "psOf");
}

// Operator names are case-sensitive, and names, null, strings and brackets have no place in a
// program. Each failure comes from Program itself, before anything is calculated.
TEST(CalculatorFunction, CompilationFailsTheWholeProgram) {
    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {"2 add }", "lex.GetByte() != '{'"},
        {"{ 1 Add }", "Unknown postscript operator Add"},
        {"{ /x }", "Invalid Postscript token type eman"},
        {"{ null }", "Invalid Postscript token type llun"},
        {"{ (s) }", "Invalid Postscript token type irts"},
        {"{ 1 [ }", "Unknown postscript operator ["},
    };
    for (const Case& c : cases) {
        const Failure failure = FailureOf([&] { Program(c.text); });
        EXPECT_EQ(Code(failure), "ps!?") << c.text;
        EXPECT_EQ(failure.text, c.failure) << c.text;
    }
    // While throwing is refused the program is still refused as a whole:
    // no operator is dropped silently.
    {
        StPdfThrowRefused refuse;
        EXPECT_EQ(Program("{ 1 Add 2 }"), nullptr);
    }
    // Braces nest at most kMaxBlockDepth deep.
    std::string deep(LPdfPostscriptFunction::kMaxBlockDepth + 1, '{');
    // The text has no closing braces at all, yet the failure is about depth, because a missing
    // closing brace alone is accepted.
    EXPECT_EQ(FailureOf([&] { Program(deep); }).text,
              "Postscript function blocks are nested too deeply");
    std::string fine = std::string(50, '{') + std::string(50, '}');
    EXPECT_TRUE(Program(fine));
    // A missing closing brace ends with the text.
    EXPECT_EQ(Evaluate("{ 2 mul", 0.5), Values({1.0}));
    // Comments and text after the program are ignored.
    EXPECT_EQ(Evaluate("% head\n{ 2 % two\n mul } trailing words", 0.5), Values({1.0}));
}

// Objects are numbered from 3 in the order of the list. Inputs are held inside the Domain before
// the program runs and results inside the Range after it.
TEST(CalculatorFunction, ReadFromDocumentsWithDomainAndRangeClipping) {
    ColourDoc t({
        Stream("/FunctionType 4 /Domain [0 1] /Range [0 10]", "{ 2 add }"),
        Stream("/FunctionType 4 /Domain [0 1]", "{ 2 add }"),
        Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 Add }"),
        "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
        Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ pop 0 ln }"),
    });
    auto add = t.Function(3);
    ASSERT_TRUE(add);
    PdfDoubles out;
    // The input 5 is held to 1, and 1 + 2 = 3. The -3 below is held to 0 and gives 2.
    add->Calculate(Values({5}), out);
    EXPECT_EQ(out, Values({3}));
    add->Calculate(Values({-3}), out);
    EXPECT_EQ(out, Values({2}));
    const std::pair<int, std::string> failures[] = {
        {4, "Range must be Specified for this function"},
        {5, "Unknown postscript operator Add"},
        {6, "!( mFuncDict.isStream() )"},
    };
    for (const auto& [object, inner] : failures) {
        // The init-capture copies the structured binding, because C++17 does not let a lambda
        // capture the binding by name.
        const Failure failure = FailureOf([&, number = object] { t.Function(number); });
        // A compile failure raises ps!? when the program is compiled directly. Read from a
        // document it is wrapped: the code becomes parm and the inner text is kept in brackets.
        EXPECT_EQ(Code(failure), "parm");
        EXPECT_EQ(failure.text, "Invalid Postscript Function Dictionary (error: " + inner + ")");
    }
    // ln of 0 is negative infinity, which the Range [0 1] turns into 0.
    t.Function(7)->Calculate(Values({0.5}), out);
    EXPECT_EQ(out, Values({0}));
}

TEST(CalculatorFunction, ProgramIsReadThroughABound) {
    // "{ 2 mul }" padded with spaces to the bound, and a program sixteen
    // times longer; both compressed, as a hostile file holds megabytes of
    // program in a few kilobytes.
    const size_t bound = size_t(LPdfPostscriptFunction::kMaxProgramBytes);
    // "{ 2 mul" has 7 characters and " }" has 2, so bound - 9 spaces bring the text to the bound
    // exactly. The assertion below keeps this sum honest if the text is edited.
    const std::string atBound = "{ 2 mul" + std::string(bound - 9, ' ') + " }";
    const std::string longer = "{ 2 mul" + std::string(16 * bound, ' ') + " }";
    ColourDoc t({
        Stream("/FunctionType 4 /Domain [0 1] /Range [0 10] /Filter /FlateDecode",
               Deflated(atBound)),
        Stream("/FunctionType 4 /Domain [0 1] /Range [0 10] /Filter /FlateDecode",
               Deflated(longer)),
    });
    ASSERT_EQ(atBound.size(), bound);
    PdfDoubles out;
    t.Function(3)->Calculate(Values({0.5}), out);
    EXPECT_EQ(out, Values({1.0}));
    const Failure failure = FailureOf([&] { t.Function(4); });
    EXPECT_EQ(failure.text, "Invalid Postscript Function Dictionary (error: Postscript function "
                            "program is too long)");
    // The stream was decoded no further than the bound and keeps nothing.
    std::shared_ptr<LPdfPDFStream> stream;
    // Asks the stream object itself whether decoded data stayed with it after the refused read.
    ASSERT_TRUE(t.Obj(4).getStream()->GetStreamPtr(stream));
    EXPECT_FALSE(stream->HasDecoded());
}

// Operators are numbered from 5 and 0 means not found. "true" is not in the table, and "ab" shows
// that the beginning of a name does not match.
TEST(CalculatorFunction, OperatorTableAndLetterIndex) {
    EXPECT_EQ(LPdfPostscriptFunction::FindOperator("abs"), 5);
    EXPECT_EQ(LPdfPostscriptFunction::FindOperator("xor"), 44);
    EXPECT_EQ(LPdfPostscriptFunction::FindOperator("ifelse"), 25);
    EXPECT_EQ(LPdfPostscriptFunction::FindOperator("true"), 0);
    EXPECT_EQ(LPdfPostscriptFunction::FindOperator("ab"), 0);
    // The table is indexed by opcode, so an entry has to sit at the position its own opcode names.
    // The names also have to ascend strictly, which rules out duplicates; a new operator has to be
    // inserted in order and the later ones renumbered.
    for (int op = 5; op < LPdfPostscriptFunction::kPSOp_Count; ++op) {
        const auto& entry = LPdfPostscriptFunction::sPSOperators[size_t(op)];
        EXPECT_EQ(entry.opcode, op);
        EXPECT_EQ(LPdfPostscriptFunction::FindOperator(entry.name), op);
        // Entry 5 is the first operator, so it has no predecessor to compare with.
        if (op > 5)
            EXPECT_LT(std::string(LPdfPostscriptFunction::sPSOperators[size_t(op - 1)].name),
                      entry.name);
    }
}
