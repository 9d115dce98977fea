// LPdfPostscriptFunction: compiler, interpreter and operators.
#include "Resource/Functions/LPdfPostscriptFunction.h"

#include "Base/PdfBuildGuard.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Functions/PdfStreamPrefix.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
const double kPi = std::acos(-1.0);

// These codes open the program's instructions that carry data, and must match the first five rows
// of sPSOperators. Zero is also what FindOperator returns for an unknown name.
enum : uint8_t { kOpUnknown = 0, kOpBlock = 1, kOpBool = 2, kOpInt = 3, kOpReal = 4 };

bool IsWhite(char c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// PDF number syntax: optional sign, digits, optional point and digits; at
// least one digit.
bool IsNumberText(std::string_view inText, bool& outHasPoint) {
    // Accepts "-.5" and "5." but not "." or a lone sign. Exponents are refused as well, so "1e3"
    // goes on to the operator lookup and fails there.
    size_t i = 0;
    if (i < inText.size() && (inText[i] == '+' || inText[i] == '-'))
        ++i;
    bool digits = false;
    outHasPoint = false;
    for (; i < inText.size(); ++i) {
        const char c = inText[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !outHasPoint)
            outHasPoint = true;
        else
            return false;
    }
    return digits;
}

double ParseReal(std::string_view inText) {
    // from_chars takes no '+' sign and needs a digit before the point.
    std::string text(inText);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    if (!text.empty() && text[0] == '.')
        text = "0" + text;
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return negative ? -value : value;
}

// Writes the low byte first whatever the machine's byte order: 0x1234 in 4 bytes becomes 34 12 00
// 00. GetBytes reads the same layout.
void PutBytes(std::vector<uint8_t>& ioOut, uint64_t inValue, int inCount) {
    for (int k = 0; k < inCount; ++k)
        ioOut.push_back(uint8_t(inValue >> (8 * k)));
}

// The caller must have checked that inCount bytes exist at inPos, as there is no bounds check
// here. Reading from the highest byte down rebuilds the value PutBytes wrote.
uint64_t GetBytes(const std::vector<uint8_t>& inData, int64_t inPos, int inCount) {
    uint64_t value = 0;
    for (int k = inCount - 1; k >= 0; --k)
        value = (value << 8) | inData[size_t(inPos + k)];
    return value;
}

// The compiler over the program text.
class Compiler {
  public:
    Compiler(std::string_view inText, std::vector<uint8_t>& outProgram)
        : mText(inText), mOut(outProgram) {}

    // The program has to open with a brace, after optional white space and comments. Text after
    // the matching closing brace is not looked at.
    bool Run() {
        SkipWhiteSpace();
        if (mPos >= mText.size() || mText[mPos] != '{')
            return Fail("lex.GetByte() != '{'");
        ++mPos;
        return ParseFunction(1);
    }

  private:
    bool Fail(const ustring& inText) {
        UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrPSOther, inText);
        return false;
    }

    // A comment runs from % to the end of its line. The line end itself is left for the next turn
    // of the loop, which skips it as white space.
    void SkipWhiteSpace() {
        while (mPos < mText.size()) {
            if (IsWhite(mText[mPos])) {
                ++mPos;
            } else if (mText[mPos] == '%') {
                while (mPos < mText.size() && mText[mPos] != '\n' && mText[mPos] != '\r')
                    ++mPos;
            } else {
                break;
            }
        }
    }

    // Compiles one block whose opening brace the caller has already consumed. The output is an
    // 8-byte body length followed by the body, so the interpreter can step over a block without
    // decoding it. "{ 2 mul }" gives length 6: one byte for the integer code, four for the value 2
    // and one for mul.
    bool ParseFunction(int inDepth) {
        if (inDepth > LPdfPostscriptFunction::kMaxBlockDepth)
            return Fail("Postscript function blocks are nested too deeply");
        // The length is unknown until the body is done, so eight bytes are reserved here and
        // filled in below. An index is kept, not a pointer, because the vector may move as it
        // grows.
        const size_t lengthPos = mOut.size();
        PutBytes(mOut, 0, 8);
        for (;;) {
            SkipWhiteSpace();
            // The end of the text closes the block just as a closing brace does, at each open
            // level.
            if (mPos >= mText.size())
                break;
            const char c = mText[mPos];
            if (c == '{') {
                ++mPos;
                // Only nested blocks get this code; the outermost one starts directly with its
                // length, which is how DoFunction expects to enter it.
                mOut.push_back(kOpBlock);
                if (!ParseFunction(inDepth + 1))
                    return false;
                continue;
            }
            if (c == '}') {
                ++mPos;
                break;
            }
            if (!ParseToken())
                return false;
        }
        // The 8 bytes of the length field itself are not counted, but the codes and length fields
        // of nested blocks are.
        const uint64_t length = mOut.size() - lengthPos - 8;
        for (int k = 0; k < 8; ++k)
            mOut[lengthPos + size_t(k)] = uint8_t(length >> (8 * k));
        return true;
    }

    // Token kinds that are not part of the language, reported with the four
    // bytes of their kind code as they lie in memory (low byte first).
    bool BadKind(const char* inReversedKind) {
        return Fail(ustring::format("Invalid Postscript token type %4.4s", inReversedKind));
    }

    // Called with mPos on a character that is neither white space nor a brace nor the start of a
    // comment. The other delimiters are dealt with first, so the word read below has at least one
    // character.
    bool ParseToken() {
        const char c = mText[mPos];
        if (c == '/')
            return BadKind("eman");
        if (c == '(')
            return BadKind("irts");
        if (c == '<')
            return BadKind(mPos + 1 < mText.size() && mText[mPos + 1] == '<' ? "tcid" : "Xrts");
        if (c == ')' || c == '>')
            return Fail(ustring::format("Illegal character '%c'", c));
        std::string_view word;
        // A bracket forms a word of its own even without surrounding space. It is no operator
        // name, so it ends as an unknown operator.
        if (c == '[' || c == ']') {
            word = mText.substr(mPos, 1);
            ++mPos;
        } else {
            const size_t start = mPos;
            while (mPos < mText.size() && !IsWhite(mText[mPos]) && !IsDelimiter(mText[mPos]))
                ++mPos;
            word = mText.substr(start, mPos - start);
        }
        if (word.size() >= 128)
            return Fail("Command token too long");
        bool hasPoint = false;
        if (IsNumberText(word, hasPoint)) {
            if (!hasPoint) {
                int64_t value = 0;
                std::string_view digits = word;
                // from_chars reads a minus sign but not a plus sign.
                if (!digits.empty() && digits[0] == '+')
                    digits.remove_prefix(1);
                const auto [end, ec] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), value);
                // Only values that fit 32 bits stay integers. 3000000000 falls through and is
                // stored as a real, which makes operators that insist on integers, such as idiv,
                // reject it.
                if (ec == std::errc() && end == digits.data() + digits.size() && value >= kIntMin &&
                    value <= kIntMax) {
                    mOut.push_back(kOpInt);
                    PutBytes(mOut, uint32_t(int32_t(value)), 4);
                    return true;
                }
            }
            // A real, or an integer too large for 32 bits.
            const double value = ParseReal(word);
            uint64_t bits = 0;
            // The bit pattern is copied, so op_pushReal gets back exactly the same double.
            std::memcpy(&bits, &value, 8);
            mOut.push_back(kOpReal);
            PutBytes(mOut, bits, 8);
            return true;
        }
        if (word == "true" || word == "false") {
            mOut.push_back(kOpBool);
            mOut.push_back(word == "true" ? 1 : 0);
            return true;
        }
        if (word == "null")
            return BadKind("llun");
        const uint8_t opcode = LPdfPostscriptFunction::FindOperator(word);
        if (opcode == 0)
            return Fail(
                ustring::format("Unknown postscript operator %.*s", int(word.size()), word.data()));
        mOut.push_back(opcode);
        return true;
    }

    std::string_view mText;
    size_t mPos = 0;
    std::vector<uint8_t>& mOut;
};

} // namespace

using PS = LPdfPostscriptFunction;

// A row's position is its opcode: DoFunction indexes this table with the byte read from the
// program. Rows from 5 on must stay sorted by first letter for LetterIndex, and moving "if" or
// "ifelse" from 24 and 25 breaks the comparisons in DoFunction.
const std::array<PS::PSOperator, PS::kPSOp_Count> PS::sPSOperators = {{
    {"", &PS::op_unknown, 0},         {"", &PS::op_pushFunc, 1},
    {"", &PS::op_pushBool, 2},        {"", &PS::op_pushInt, 3},
    {"", &PS::op_pushReal, 4},        {"abs", &PS::op_abs, 5},
    {"add", &PS::op_add, 6},          {"and", &PS::op_and, 7},
    {"atan", &PS::op_atan, 8},        {"bitshift", &PS::op_bitshift, 9},
    {"ceiling", &PS::op_ceiling, 10}, {"copy", &PS::op_copy, 11},
    {"cos", &PS::op_cos, 12},         {"cvi", &PS::op_cvi, 13},
    {"cvr", &PS::op_cvr, 14},         {"div", &PS::op_div, 15},
    {"dup", &PS::op_dup, 16},         {"eq", &PS::op_eq, 17},
    {"exch", &PS::op_exch, 18},       {"exp", &PS::op_exp, 19},
    {"floor", &PS::op_floor, 20},     {"ge", &PS::op_ge, 21},
    {"gt", &PS::op_gt, 22},           {"idiv", &PS::op_idiv, 23},
    {"if", &PS::op_if, 24},           {"ifelse", &PS::op_ifelse, 25},
    {"index", &PS::op_index, 26},     {"le", &PS::op_le, 27},
    {"ln", &PS::op_ln, 28},           {"log", &PS::op_log, 29},
    {"lt", &PS::op_lt, 30},           {"mod", &PS::op_mod, 31},
    {"mul", &PS::op_mul, 32},         {"ne", &PS::op_ne, 33},
    {"neg", &PS::op_neg, 34},         {"not", &PS::op_not, 35},
    {"or", &PS::op_or, 36},           {"pop", &PS::op_pop, 37},
    {"roll", &PS::op_roll, 38},       {"round", &PS::op_round, 39},
    {"sin", &PS::op_sin, 40},         {"sqrt", &PS::op_sqrt, 41},
    {"sub", &PS::op_sub, 42},         {"truncate", &PS::op_truncate, 43},
    {"xor", &PS::op_xor, 44},
}};

namespace {

// Per first letter a to z, the half-open range of opcodes whose names start
// with it; built from the table, which is in name order.
struct LetterIndex {
    // An end of 0 marks a letter not seen yet. For "a" the range becomes 5 to 9, covering abs,
    // add, and, atan; a letter without operators keeps 0 to 0, so the search over it does nothing.
    std::array<std::pair<uint8_t, uint8_t>, 26> ranges{};
    LetterIndex() {
        for (int op = 5; op < PS::kPSOp_Count; ++op) {
            auto& range = ranges[size_t(PS::sPSOperators[size_t(op)].name[0] - 'a')];
            if (range.second == 0)
                range.first = uint8_t(op);
            range.second = uint8_t(op + 1);
        }
    }
};

const LetterIndex& PSOperatorIndex() {
    // Built on the first lookup and shared by later ones.
    static const LetterIndex sIndex;
    return sIndex;
}

} // namespace

// Names are matched exactly and in lower case. The first-letter test also keeps the index into the
// 26 ranges within bounds.
uint8_t PS::FindOperator(std::string_view inName) {
    if (inName.empty() || inName[0] < 'a' || inName[0] > 'z')
        return 0;
    const auto& range = PSOperatorIndex().ranges[size_t(inName[0] - 'a')];
    for (uint8_t op = range.first; op < range.second; ++op)
        if (inName == sPSOperators[op].name)
            return op;
    return 0;
}

PS::LPdfPostscriptFunction(const TPdfElement<LPdfDict>& inFuncDict)
    : LPdfSingleFunction(inFuncDict, kPostScript) {}

PS::~LPdfPostscriptFunction() = default;

// Gives null when the dictionary or the program is refused, so a caller never receives a function
// that failed to compile.
std::shared_ptr<LPdfFunction> PS::NewPostscriptFunction(const TPdfElement<LPdfDict>& inDict) {
    auto function = std::make_shared<LPdfPostscriptFunction>(inDict);
    if (!function->InitPostscriptFunction())
        return nullptr;
    return function;
}

// Builds a function from program text alone, with an empty dictionary element. The domain and
// range are set directly, as InitSingleFunction is not run on this path.
std::shared_ptr<PS> PS::NewFromProgram(std::string_view inProgram, const PdfDoubles& inDomain,
                                       const PdfDoubles& inRange) {
    auto function = std::make_shared<LPdfPostscriptFunction>(TPdfElement<LPdfDict>());
    function->mDomain = inDomain;
    function->mRange = inRange;
    if (!function->Compile(inProgram))
        return nullptr;
    return function;
}

bool PS::InitPostscriptFunction() {
    return PdfReadGuarded("Invalid Postscript Function Dictionary (error: %1)", [&] {
        if (!PDF_ASSERT(mFuncDict.isStream(), "!( mFuncDict.isStream() )"))
            return false;
        // Runs before the stream is read, so a refused dictionary costs no decoding.
        if (!InitSingleFunction())
            return false;
        // One byte more than the bound tells a longer program apart, and
        // nothing beyond it is decoded.
        std::string text;
        if (!PdfReadStreamPrefix(mFuncDict, kMaxProgramBytes + 1, text))
            return false;
        if (int64_t(text.size()) > kMaxProgramBytes)
            return Fail(kPdfErrPSOther, "Postscript function program is too long");
        return Compile(text);
    });
}

// Compiles into a local buffer and takes it over only on success. After a failure the program is
// empty and mCompiled is false, so Calculate yields zeros rather than running half a program.
bool PS::Compile(std::string_view inText) {
    mProgram.clear();
    mCompiled = false;
    std::vector<uint8_t> program;
    if (!Compiler(inText, program).Run())
        return false;
    mProgram = std::move(program);
    mCompiled = true;
    return true;
}

void PS::NewFunctionDict(const TPdfElement<LPdfDict>& outDict, const PdfDoubles& inDomain,
                         const PdfDoubles& inRange) {
    if (!PDF_ASSERT(outDict.isStream(), "!( outDict.isStream() )"))
        return;
    LPdfSingleFunction::NewFunctionDict(outDict, kPostScript, inDomain, inRange);
}

// ---------------------------------------------------------------------------
// Evaluation

bool PS::Fail(int32_t inCode, const char* inText) {
    UPdfDebugging::ThrowFmtMsgWithCode(inCode, inText);
    return false;
}

// Clips the arguments to the domain, pushes them in order, runs the program and pops the results.
// The stacks and mPos are members, so one object cannot serve two evaluations at the same time.
void PS::Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) {
    const int64_t n = GetInputCount();
    if (!PDF_ASSERT_CODE(inArgs.size() == size_t(n), kPdfErrAssert,
                         "inArguments.size() != size_t( n )"))
        return;
    const int64_t m = GetOutputCount();
    // Outputs start at zero, and an early return below leaves those not yet filled that way.
    outResult.assign(size_t(m), 0.0);
    mStackPtr = 0;
    mFuncStackPtr = 0;
    if (!mCompiled)
        return;
    // The first argument ends up deepest and the last on top.
    for (int64_t i = 0; i < n; ++i)
        if (!PushReal(ClipToDomain(inArgs[size_t(i)], i)))
            return;
    mPos = 0;
    if (!DoFunction(0))
        return;
    // The last output lies on top of the stack, so results are filled backwards. With two outputs
    // and "10 20" on the stack, 20 goes to output 1 and 10 to output 0.
    for (int64_t i = m - 1; i >= 0; --i) {
        Operand value;
        if (!PopVar(value))
            return;
        outResult[size_t(i)] = ClipToRange(value.asDouble(), i);
    }
    // Fail returns false, so a leftover operand always ends the call here, and leftover blocks are
    // reported only when the operand stack is empty. The results already stored are kept in both
    // cases.
    if (mStackPtr != 0 && !Fail(kPdfErrPSOther, "mStackPtr != mStack"))
        return;
    if (mFuncStackPtr != 0)
        Fail(kPdfErrPSOther, "mFuncStackPtr != mFuncStack");
}

// Runs the block whose length field is at mPos.
bool PS::DoFunction(int inDepth) {
    // Running depth can exceed the nesting the compiler checked, because a block may run one that
    // an outer block left on the function stack. In "{} {true if} {true if} true if" the blocks
    // lie side by side, yet each runs inside the one after it.
    if (inDepth > kMaxBlockDepth)
        return Fail(kPdfErrPSOther, "Postscript function blocks are nested too deeply");
    const int64_t size = int64_t(mProgram.size());
    if (mPos + 8 > size)
        return Fail(kPdfErrPSOther, "Damaged Postscript function block");
    // A length with its top bit set turns negative here and is refused below. Comparing with the
    // bytes left avoids an overflow in mPos + length.
    const int64_t length = int64_t(GetBytes(mProgram, mPos, 8));
    mPos += 8;
    if (length < 0 || length > size - mPos)
        return Fail(kPdfErrPSOther, "Damaged Postscript function block");
    const int64_t end = mPos + length;
    while (mPos < end) {
        const uint8_t curOp = mProgram[size_t(mPos++)];
        if (curOp >= kPSOp_Count)
            return Fail(kPdfErrPSOther, "curOp >= kPSOp_Count");
        // 24 is "if" and 25 is "ifelse". They are run here and not through the table, since
        // handlers take no depth to pass on.
        if (curOp == kOpBlock || curOp == 24 || curOp == 25) {
            // Blocks and conditionals need the depth.
            if (curOp == kOpBlock) {
                if (!op_pushFunc())
                    return false;
                continue;
            }
            // Blocks live on their own stack, apart from the operands, so their number is checked
            // separately.
            if (mFuncStackPtr < (curOp == 24 ? 1 : 2))
                return Fail(kPdfErrPSType, "Expected a function");
            int64_t chosen = 0;
            Operand cond;
            if (curOp == 24) {
                chosen = mFuncStack[size_t(--mFuncStackPtr)];
                if (!PopVar(cond))
                    return false;
                if (!cond.isBool())
                    return Fail(kPdfErrPSType, "!tok1.isBool()");
                // The block has already been popped, so a false condition simply discards it.
                if (!cond.b)
                    continue;
            } else {
                // In "cond {A} {B} ifelse" the second block was pushed last, so it comes off first
                // and is the one for false.
                const int64_t elseBlock = mFuncStack[size_t(--mFuncStackPtr)];
                const int64_t thenBlock = mFuncStack[size_t(--mFuncStackPtr)];
                if (!PopVar(cond))
                    return false;
                if (!cond.isBool())
                    return Fail(kPdfErrPSType, "!tok1.isBool()");
                chosen = cond.b ? thenBlock : elseBlock;
            }
            // Blocks run only through this call, one level deeper than the current one.
            if (!RunBlock(chosen, inDepth + 1))
                return false;
            continue;
        }
        if (!(this->*sPSOperators[curOp].handler)())
            return false;
    }
    return true;
}

// mPos is shared by the whole run, so the place after the conditional is saved and put back, even
// when the block fails. inLengthPos is the position of the length field, as stored by op_pushFunc.
bool PS::RunBlock(int64_t inLengthPos, int inDepth) {
    const int64_t resume = mPos;
    mPos = inLengthPos;
    const bool ok = DoFunction(inDepth);
    mPos = resume;
    return ok;
}

bool PS::PushVar(const Operand& inValue) {
    if (mStackPtr >= kStackSize)
        return Fail(kPdfErrPSOverflow, "");
    mStack[size_t(mStackPtr++)] = inValue;
    return true;
}

// On underflow outValue is left untouched.
bool PS::PopVar(Operand& outValue) {
    if (mStackPtr <= 0)
        return Fail(kPdfErrPSUnderflow, "");
    outValue = mStack[size_t(--mStackPtr)];
    return true;
}

bool PS::PushReal(double inValue) {
    Operand value;
    value.kind = Operand::kReal;
    value.r = inValue;
    return PushVar(value);
}

bool PS::PushInt(int32_t inValue) {
    Operand value;
    value.kind = Operand::kInt;
    value.i = inValue;
    return PushVar(value);
}

bool PS::PushBool(bool inValue) {
    Operand value;
    value.kind = Operand::kBool;
    value.b = inValue;
    return PushVar(value);
}

// The top of the stack is the second operand: "5 3 sub" gives outA 5 and outB 3. Both are gone
// from the stack even when the type check fails.
bool PS::PopTwoNums(Operand& outA, Operand& outB) {
    if (!PopVar(outB) || !PopVar(outA))
        return false;
    if (!outA.isNum() || !outB.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum() || !tok2.isNum()");
    return true;
}

bool PS::PopTwoInts(Operand& outA, Operand& outB) {
    if (!PopVar(outB) || !PopVar(outA))
        return false;
    if (!outA.isInt() || !outB.isInt())
        return Fail(kPdfErrPSType, "!tok1.isInt() || !tok2.isInt()");
    return true;
}

bool PS::op_unknown() {
    return Fail(kPdfErrPSOther, "Unknown operator");
}

// Remembers where a block starts and steps over it without running it. With the length field at 20
// and a body of 6 bytes, 20 is stored and mPos moves to 34.
bool PS::op_pushFunc() {
    if (mFuncStackPtr >= kBlockStackSize)
        return Fail(kPdfErrPSType, "Unexpected function");
    const int64_t size = int64_t(mProgram.size());
    if (mPos + 8 > size)
        return Fail(kPdfErrPSOther, "Damaged Postscript function block");
    const int64_t length = int64_t(GetBytes(mProgram, mPos, 8));
    if (length < 0 || length > size - mPos - 8)
        return Fail(kPdfErrPSOther, "Damaged Postscript function block");
    mFuncStack[size_t(mFuncStackPtr++)] = mPos;
    mPos += 8 + length;
    return true;
}

bool PS::op_pushBool() {
    if (mPos + 1 > int64_t(mProgram.size()))
        return Fail(kPdfErrPSOther, "Damaged Postscript function block");
    return PushBool(mProgram[size_t(mPos++)] != 0);
}

bool PS::op_pushInt() {
    if (mPos + 4 > int64_t(mProgram.size()))
        return Fail(kPdfErrPSOther, "Damaged Postscript function block");
    // Going through the unsigned type restores the sign: the bytes FF FF FF FF come back as -1.
    const int32_t value = int32_t(uint32_t(GetBytes(mProgram, mPos, 4)));
    mPos += 4;
    return PushInt(value);
}

bool PS::op_pushReal() {
    if (mPos + 8 > int64_t(mProgram.size()))
        return Fail(kPdfErrPSOther, "Damaged Postscript function block");
    const uint64_t bits = GetBytes(mProgram, mPos, 8);
    mPos += 8;
    double value = 0.0;
    std::memcpy(&value, &bits, 8);
    return PushReal(value);
}

bool PS::op_if() {
    return Fail(kPdfErrPSType, "Expected a function"); // run by DoFunction
}

bool PS::op_ifelse() {
    return Fail(kPdfErrPSType, "Expected a function"); // run by DoFunction
}

bool PS::op_abs() {
    Operand a;
    if (!PopVar(a))
        return false;
    if (!a.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum()");
    // The smallest integer has no positive counterpart in 32 bits, so its result is pushed as a
    // real.
    if (a.isInt())
        return a.i == kIntMin ? PushReal(2147483648.0) : PushInt(a.i < 0 ? -a.i : a.i);
    return PushReal(std::fabs(a.r));
}

bool PS::op_neg() {
    Operand a;
    if (!PopVar(a))
        return false;
    if (!a.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum()");
    if (a.isInt())
        return a.i == kIntMin ? PushReal(2147483648.0) : PushInt(-a.i);
    return PushReal(-a.r);
}

bool PS::AddSub(bool inSubtract) {
    Operand a, b;
    if (!PopTwoNums(a, b))
        return false;
    // Two integers are added in 64 bits, where the sum cannot overflow. It stays an integer if it
    // fits 32 bits: "2147483647 1 add" gives the real 2147483648.
    if (a.isInt() && b.isInt()) {
        const int64_t sum = inSubtract ? int64_t(a.i) - b.i : int64_t(a.i) + b.i;
        if (sum >= kIntMin && sum <= kIntMax)
            return PushInt(int32_t(sum));
        return PushReal(double(sum));
    }
    return PushReal(inSubtract ? a.getNum() - b.getNum() : a.getNum() + b.getNum());
}

bool PS::op_add() {
    return AddSub(false);
}

bool PS::op_sub() {
    return AddSub(true);
}

bool PS::op_mul() {
    Operand a, b;
    if (!PopTwoNums(a, b))
        return false;
    // A product within the 32-bit range is exact in a double, so converting it back to an integer
    // loses nothing. A larger one remains a real.
    const double product = a.getNum() * b.getNum();
    if (a.isInt() && b.isInt() && product >= double(kIntMin) && product <= double(kIntMax))
        return PushInt(int32_t(product));
    return PushReal(product);
}

// The result is a real even for two integers: "6 3 div" gives 2.0, which idiv or mod would then
// refuse.
bool PS::op_div() {
    Operand a, b;
    if (!PopTwoNums(a, b))
        return false;
    if (b.getNum() == 0)
        return Fail(kPdfErrPSRange, "tok2.getNum() == 0");
    const double v = a.getNum() / b.getNum();
    // Catches cases such as infinity divided by infinity, which the zero test lets through.
    if (std::isnan(v))
        return Fail(kPdfErrPSNaN, "my_isnan( v )");
    return PushReal(v);
}

bool PS::op_idiv() {
    Operand a, b;
    if (!PopTwoInts(a, b))
        return false;
    if (b.i == 0)
        return Fail(kPdfErrPSRange, "tok2.getInt() == 0");
    // This quotient does not fit 32 bits, and the C++ division would be undefined. Otherwise the
    // quotient is cut towards zero: "-7 2 idiv" gives -3.
    if (a.i == kIntMin && b.i == -1)
        return PushReal(2147483648.0);
    return PushInt(a.i / b.i);
}

bool PS::op_mod() {
    Operand a, b;
    if (!PopTwoInts(a, b))
        return false;
    if (b.i == 0)
        return Fail(kPdfErrPSRange, "tok2.getInt() == 0");
    // The remainder by -1 is 0 for every integer, but computing it for the smallest one is
    // undefined in C++. In general the sign follows the first operand: "-5 3 mod" gives -2.
    if (b.i == -1)
        return PushInt(0);
    return PushInt(a.i % b.i);
}

// inHow selects 0 for and, 1 for or, 2 for xor. Two booleans give a boolean, two integers are
// combined bit by bit, and a mixed pair is a type error.
bool PS::Logical(int inHow) {
    Operand a, b;
    if (!PopVar(b) || !PopVar(a))
        return false;
    if (a.isBool() && b.isBool()) {
        const bool r = inHow == 0 ? (a.b && b.b) : inHow == 1 ? (a.b || b.b) : (a.b != b.b);
        return PushBool(r);
    }
    if (!a.isInt() || !b.isInt())
        return Fail(kPdfErrPSType, "!tok1.isInt() || !tok2.isInt()");
    const int32_t r = inHow == 0 ? (a.i & b.i) : inHow == 1 ? (a.i | b.i) : (a.i ^ b.i);
    return PushInt(r);
}

bool PS::op_and() {
    return Logical(0);
}

bool PS::op_or() {
    return Logical(1);
}

bool PS::op_xor() {
    return Logical(2);
}

// Booleans are negated, integers have their bits inverted: "52 not" gives -53.
bool PS::op_not() {
    Operand a;
    if (!PopVar(a))
        return false;
    if (a.isBool())
        return PushBool(!a.b);
    if (!a.isInt())
        return Fail(kPdfErrPSType, "!tok1.isInt()");
    return PushInt(~a.i);
}

bool PS::op_atan() {
    Operand num, den;
    if (!PopTwoNums(num, den))
        return false;
    if (num.getNum() == 0 && den.getNum() == 0)
        return Fail(kPdfErrPSRange, "( tok1.getNum() == 0 ) && ( tok2.getNum() == 0 )");
    // atan2 gives -180 to 180 degrees, and negative angles are moved up a full turn: "-1 0 atan"
    // goes from -90 to 270.
    double angle = std::atan2(num.getNum(), den.getNum()) * 180.0 / kPi;
    if (angle < 0)
        angle += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, which is brought back to 0 to
    // keep the result below a full turn.
    if (angle >= 360.0)
        angle = 0.0;
    return PushReal(angle);
}

bool PS::op_bitshift() {
    Operand a, s;
    if (!PopTwoInts(a, s))
        return false;
    // Shifting a 32-bit value by 32 or more is undefined in C++, so the outcome is given directly.
    // To the right only copies of the sign remain, hence -1 or 0.
    if (s.i >= 32)
        return PushInt(0);
    if (s.i <= -32)
        return PushInt(a.i < 0 ? -1 : 0);
    // The left shift is done unsigned so that bits may move into the sign: "1 31 bitshift" gives
    // the smallest integer. A negative count shifts right and keeps the sign, as in "-8 -1
    // bitshift", which gives -4.
    if (s.i >= 0)
        return PushInt(int32_t(uint32_t(a.i) << s.i));
    return PushInt(a.i >> -s.i);
}

// An integer goes back unchanged, and a real stays a real: "3.7 floor" gives 3.0, not the integer
// 3.
bool PS::RoundingOf1(double (*inFunction)(double)) {
    Operand a;
    if (!PopVar(a))
        return false;
    if (!a.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum()");
    if (a.isInt())
        return PushVar(a);
    return PushReal(inFunction(a.r));
}

bool PS::op_ceiling() {
    return RoundingOf1([](double x) { return std::ceil(x); });
}

bool PS::op_floor() {
    return RoundingOf1([](double x) { return std::floor(x); });
}

bool PS::op_round() {
    // Halves go up, also below zero: -6.5 becomes -6, where std::round would give -7.
    return RoundingOf1([](double x) { return std::floor(x + 0.5); });
}

bool PS::op_truncate() {
    return RoundingOf1([](double x) { return std::trunc(x); });
}

// Takes either kind of number and pushes a real, which is why cvr needs nothing but the identity
// function.
bool PS::RealOf1(double (*inFunction)(double)) {
    Operand a;
    if (!PopVar(a))
        return false;
    if (!a.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum()");
    return PushReal(inFunction(a.getNum()));
}

bool PS::op_cos() {
    // Program angles are in degrees.
    return RealOf1([](double x) { return std::cos(x * kPi / 180.0); });
}

bool PS::op_sin() {
    return RealOf1([](double x) { return std::sin(x * kPi / 180.0); });
}

bool PS::op_cvr() {
    return RealOf1([](double x) { return x; });
}

bool PS::op_cvi() {
    Operand a;
    if (!PopVar(a))
        return false;
    if (!a.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum()");
    if (a.isInt())
        return PushVar(a);
    // The fraction is dropped before the range test, so 2147483647.9 still converts. The test is
    // written in the negative so that NaN, for which both comparisons are false, is refused too.
    const double v = std::trunc(a.r);
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        return Fail(kPdfErrPSRange, "!( v >= -2147483648.0 && v <= 2147483647.0 )");
    return PushInt(int32_t(v));
}

bool PS::op_sqrt() {
    Operand a;
    if (!PopVar(a))
        return false;
    if (!a.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum()");
    if (a.getNum() < 0)
        return Fail(kPdfErrPSRange, "tok1.getNum() < 0");
    const double v = std::sqrt(a.getNum());
    // A NaN operand passes the test for negative values and is caught here.
    if (std::isnan(v))
        return Fail(kPdfErrPSNaN, "my_isnan( v )");
    return PushReal(v);
}

bool PS::op_exp() {
    Operand base, exponent;
    if (!PopTwoNums(base, exponent))
        return false;
    const double b = base.getNum();
    const double e = exponent.getNum();
    // No real result: a negative base with a fractional exponent, or 0
    // raised to a negative power.
    if ((b < 0 && std::isfinite(e) && e != std::trunc(e)) || (b == 0 && e < 0))
        return Fail(kPdfErrPSRange, "");
    // An exponent that is NaN or infinite gets past the check above and is judged by the result of
    // pow.
    const double v = std::pow(b, e);
    if (std::isnan(v))
        return Fail(kPdfErrPSNaN, "my_isnan( v )");
    return PushReal(v);
}

// Shared by ln and log, which differ only in the function passed in.
bool PS::Logarithm(double (*inFunction)(double)) {
    Operand a;
    if (!PopVar(a))
        return false;
    if (!a.isNum())
        return Fail(kPdfErrPSType, "!tok1.isNum()");
    if (a.getNum() < 0)
        return Fail(kPdfErrPSRange, "");
    const double v = inFunction(a.getNum());
    if (std::isnan(v))
        return Fail(kPdfErrPSNaN, "my_isnan( v )");
    return PushReal(v);
}

bool PS::op_ln() {
    return Logarithm([](double x) { return std::log(x); });
}

bool PS::op_log() {
    return Logarithm([](double x) { return std::log10(x); });
}

// inHow runs from 0 to 5 for eq, ne, ge, gt, le, lt. Both operands are compared as doubles, which
// hold every 32-bit integer exactly, and there is no type check.
bool PS::Compare(int inHow) {
    Operand a, b;
    if (!PopVar(b) || !PopVar(a))
        return false;
    const double x = a.asDouble();
    const double y = b.asDouble();
    bool r = false;
    switch (inHow) {
    case 0:
        r = x == y;
        break;
    case 1:
        r = x != y;
        break;
    case 2:
        r = x >= y;
        break;
    case 3:
        r = x > y;
        break;
    case 4:
        r = x <= y;
        break;
    default:
        r = x < y;
        break;
    }
    return PushBool(r);
}

bool PS::op_eq() {
    return Compare(0);
}

bool PS::op_ne() {
    return Compare(1);
}

bool PS::op_ge() {
    return Compare(2);
}

bool PS::op_gt() {
    return Compare(3);
}

bool PS::op_le() {
    return Compare(4);
}

bool PS::op_lt() {
    return Compare(5);
}

bool PS::op_dup() {
    if (mStackPtr == 0)
        return Fail(kPdfErrPSUnderflow, "mStackPtr == mStack");
    // Copies one slot of the stack into the next, so the source is not overwritten.
    return PushVar(mStack[size_t(mStackPtr - 1)]);
}

bool PS::op_exch() {
    Operand a, b;
    if (!PopVar(b) || !PopVar(a))
        return false;
    // Two slots were just freed, so these pushes cannot overflow.
    return PushVar(b) && PushVar(a);
}

bool PS::op_pop() {
    Operand a;
    return PopVar(a);
}

bool PS::op_copy() {
    Operand n;
    if (!PopVar(n))
        return false;
    if (!n.isInt())
        return Fail(kPdfErrPSType, "!tok1.isInt()");
    if (n.i < 0)
        return Fail(kPdfErrPSRange, "n < 0");
    // The count itself is already popped, so n is measured against the operands below it.
    if (n.i > mStackPtr)
        return Fail(kPdfErrPSUnderflow, "n > ( mStackPtr - mStack )");
    if (n.i > kStackSize - mStackPtr)
        return Fail(kPdfErrPSOverflow, "");
    // Fixed before the loop, because mStackPtr moves with each copy. "10 20 2 copy" starts at 10
    // and leaves 10 20 10 20.
    const int first = mStackPtr - n.i;
    for (int k = 0; k < n.i; ++k)
        mStack[size_t(mStackPtr++)] = mStack[size_t(first + k)];
    return true;
}

bool PS::op_index() {
    Operand n;
    if (!PopVar(n))
        return false;
    if (!n.isInt())
        return Fail(kPdfErrPSType, "!tok1.isInt()");
    if (n.i < 0)
        return Fail(kPdfErrPSRange, "n < 0");
    if (n.i >= mStackPtr)
        return Fail(kPdfErrPSUnderflow, "n > ( mStackPtr - mStack )");
    // Index 0 is the top operand. For "10 20 30 1 index" three operands remain once the 1 is
    // popped, so slot 1 is read and 20 is pushed.
    return PushVar(mStack[size_t(mStackPtr - 1 - n.i)]);
}

bool PS::op_roll() {
    Operand n, j;
    if (!PopTwoInts(n, j))
        return false;
    if (n.i < 0)
        return Fail(kPdfErrPSRange, "n < 0");
    if (n.i > mStackPtr)
        return Fail(kPdfErrPSUnderflow, "n > ( mStackPtr - mStack )");
    // Must come before the remainder below, which would divide by zero.
    if (n.i == 0)
        return true;
    // Brings j into 0 to n - 1, turning a downward roll into the equivalent upward one: n = 3 and
    // j = -1 give 2.
    const int shift = int(((int64_t(j.i) % n.i) + n.i) % n.i);
    if (shift == 0)
        return true;
    auto first = mStack.begin() + (mStackPtr - n.i);
    auto last = mStack.begin() + mStackPtr;
    // The top shift operands move below the rest of the group. "10 20 30 3 1 roll" leaves 30 10
    // 20, and with j = -1 it leaves 20 30 10.
    std::rotate(first, last - shift, last);
    return true;
}
