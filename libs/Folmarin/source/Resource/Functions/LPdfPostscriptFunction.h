// FunctionType 4, the PostScript calculator. The program text is compiled
// once into byte code (one opcode byte per operator, literals stored
// converted, each brace block as an 8-byte length and its instructions);
// evaluation runs the byte code on a fixed operand stack of kStackSize
// entries and a pending-block stack of two.
//
// Opcodes: 0 unknown, 1 block, 2 boolean, 3 integer (4 bytes), 4 real (8
// bytes), 5 to 44 the operators in the order of sPSOperators. Multi-byte
// values are little-endian.
//
// The program text is read through a bound of kMaxProgramBytes (the stream
// is decoded no further); a longer program is refused. A token that cannot
// be compiled fails the whole program; brace blocks nest at most
// kMaxBlockDepth deep. Integer arithmetic never overflows: results
// outside 32 bits become reals (add, sub, mul, abs, neg, idiv of
// -2147483648 by -1), bitshift by 32 or more shifts every bit out, and cvi
// of a NaN or of a value outside 32 bits fails with 'psRn'.
#pragma once

#include "Resource/Functions/LPdfFunction.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LPdfPostscriptFunction : public LPdfSingleFunction {
  public:
    static constexpr int kPSOp_Count = 45;
    static constexpr int kStackSize = 100;
    static constexpr int kBlockStackSize = 2;
    static constexpr int kMaxBlockDepth = 100;
    // Calculator programs of real files are a few kilobytes at most.
    static constexpr int64_t kMaxProgramBytes = int64_t(256) << 10;

    // One operand of the stack.
    struct Operand {
        enum Kind : uint8_t { kBool, kInt, kReal };
        Kind kind = kInt;
        bool b = false;
        int32_t i = 0;
        double r = 0.0;

        bool isNum() const { return kind != kBool; }
        bool isInt() const { return kind == kInt; }
        bool isBool() const { return kind == kBool; }
        double getNum() const { return kind == kInt ? double(i) : r; }
        // Comparisons read every kind as a number (a bool as 0 or 1).
        double asDouble() const { return kind == kBool ? (b ? 1.0 : 0.0) : getNum(); }
    };

    using Handler = bool (LPdfPostscriptFunction::*)();
    struct PSOperator {
        const char* name;
        Handler handler;
        uint8_t opcode;
    };
    static const std::array<PSOperator, kPSOp_Count> sPSOperators;

    explicit LPdfPostscriptFunction(const TPdfElement<LPdfDict>& inFuncDict);
    ~LPdfPostscriptFunction() override;

    static std::shared_ptr<LPdfFunction> NewPostscriptFunction(const TPdfElement<LPdfDict>& inDict);
    // A function made from program text, without a document (the fuzzer and
    // the benchmark). Empty when the text does not compile.
    static std::shared_ptr<LPdfPostscriptFunction> NewFromProgram(std::string_view inProgram,
                                                                  const PdfDoubles& inDomain,
                                                                  const PdfDoubles& inRange);

    void Calculate(const PdfDoubles& inArgs, PdfDoubles& outResult) override;

    // Writes FunctionType 4, Domain and Range into a stream dictionary; the
    // caller writes the program text.
    static void NewFunctionDict(const TPdfElement<LPdfDict>& outDict, const PdfDoubles& inDomain,
                                const PdfDoubles& inRange);

    // Opcode of an operator name, 0 when the name is none.
    static uint8_t FindOperator(std::string_view inName);
    const std::vector<uint8_t>& GetProgram() const { return mProgram; }

  protected:
    // Runs the block whose length field starts at mPos.
    virtual bool DoFunction(int inDepth);

  private:
    bool InitPostscriptFunction();
    bool Compile(std::string_view inText);

    bool PushVar(const Operand& inValue);
    bool PopVar(Operand& outValue);
    bool Fail(int32_t inCode, const char* inText);
    bool RunBlock(int64_t inLengthPos, int inDepth);

    bool op_unknown();
    bool op_pushFunc();
    bool op_pushBool();
    bool op_pushInt();
    bool op_pushReal();
    bool op_abs();
    bool op_add();
    bool op_and();
    bool op_atan();
    bool op_bitshift();
    bool op_ceiling();
    bool op_copy();
    bool op_cos();
    bool op_cvi();
    bool op_cvr();
    bool op_div();
    bool op_dup();
    bool op_eq();
    bool op_exch();
    bool op_exp();
    bool op_floor();
    bool op_ge();
    bool op_gt();
    bool op_idiv();
    bool op_if();
    bool op_ifelse();
    bool op_index();
    bool op_le();
    bool op_ln();
    bool op_log();
    bool op_lt();
    bool op_mod();
    bool op_mul();
    bool op_ne();
    bool op_neg();
    bool op_not();
    bool op_or();
    bool op_pop();
    bool op_roll();
    bool op_round();
    bool op_sin();
    bool op_sqrt();
    bool op_sub();
    bool op_truncate();
    bool op_xor();

    // Shared bodies.
    bool AddSub(bool inSubtract);
    bool Compare(int inHow);
    bool Logical(int inHow);
    bool RealOf1(double (*inFunction)(double));
    bool RoundingOf1(double (*inFunction)(double));
    bool Logarithm(double (*inFunction)(double));
    bool PopTwoNums(Operand& outA, Operand& outB);
    bool PopTwoInts(Operand& outA, Operand& outB);
    bool PushReal(double inValue);
    bool PushInt(int32_t inValue);
    bool PushBool(bool inValue);

    std::vector<uint8_t> mProgram;
    bool mCompiled = false;
    int64_t mPos = 0;
    std::array<Operand, kStackSize> mStack{};
    int mStackPtr = 0;
    std::array<int64_t, kBlockStackSize> mFuncStack{};
    int mFuncStackPtr = 0;
};
