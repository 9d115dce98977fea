/*
 * Raises the library's failures as LPdfException, or logs them while throwing is not allowed. In
 * the second case the raising functions return normally, so their callers must be ready to go on.
 * The log path shortens compiler signatures to qualified names and keeps these in one shared set
 * behind a mutex. At the other end, UserFailureText turns a caught exception into text for the
 * user.
 */
#include "Base/UPdfDebugging.h"

#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace UPdfDebugging {

namespace {

// The qualified name inside a compiler signature: the name right before the
// parameter list, without return type, template arguments of the function
// or qualifiers after the list.
std::string ExtractQualifiedName(std::string_view inSignature) {
    std::string_view sig = inSignature;
    // The template arguments listed here may hold parentheses of their own, as in "[with T =
    // void(int)]", which the search for the last ')' would take for the parameter list.
    if (const size_t with = sig.find(" [with "); with != std::string_view::npos)
        sig = sig.substr(0, with);
    const size_t close = sig.rfind(')');
    if (close == std::string_view::npos)
        return std::string(sig);
    // The parameter list's opening parenthesis.
    int depth = 0;
    size_t open = std::string_view::npos;
    // Counting depth finds the partner of the last ')' even when a parameter has parentheses: in
    // "void f(void (*)(int))" it is the one right after f.
    for (size_t i = close + 1; i-- > 0;) {
        if (sig[i] == ')')
            ++depth;
        else if (sig[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos)
        return std::string(sig);
    // Back to the blank that ends the return type, skipping template brackets.
    // The characters of an operator's name ("operator->") are not brackets.
    size_t scanFrom = open;
    // Starting at this word also keeps the blank in "A::operator bool" from being taken for the
    // end of the return type.
    if (const size_t op = sig.rfind("operator", open); op != std::string_view::npos)
        scanFrom = op;
    size_t start = 0;
    int angle = 0;
    // Going backwards, '>' enters a bracket level and '<' leaves it, so the blank inside "void
    // A<int, 3>::f()" is passed over and the result is "A<int, 3>::f".
    for (size_t i = scanFrom; i-- > 0;) {
        const char c = sig[i];
        if (c == '>')
            ++angle;
        else if (c == '<')
            --angle;
        else if ((c == ' ' || c == '*' || c == '&') && angle == 0) {
            // "operator()" and similar names contain no blank, so the first
            // blank outside brackets ends the return type.
            start = i + 1;
            break;
        }
    }
    return std::string(sig.substr(start, open - start));
}

} // namespace

const char* QualifiedFunctionName(const char* inSignature) {
    if (inSignature == nullptr)
        return "";
    static std::mutex sMutex;
    // The set is never deleted, so its names outlive static destruction, and its nodes do not move
    // on insertion, so returned pointers stay valid. A repeated name gives the pointer of the
    // first.
    static std::set<std::string, std::less<>>* sNames = new std::set<std::string, std::less<>>();
    const std::string name = ExtractQualifiedName(inSignature);
    std::lock_guard<std::mutex> lock(sMutex);
    return sNames->insert(name).first->c_str();
}

void LogThrowNotAllowed(const char* inFunction, const char* inFile, int inLine) {
    // Tested first so that a disabled level costs no name extraction and no lock.
    if (!tsu::g_logger.enabled(tsu::kLogFault))
        return;
    tsu::LogRecord record(tsu::kLogFault, inFile, inLine, QualifiedFunctionName(inFunction));
    record.put_cstr("Throw not allowed");
    tsu::LoggerBase::submit(&tsu::g_logger, record);
}

void ThrowFmtMsg(const ustring& inMessage) {
    ThrowFmtMsgWithCode(kPdfErrError, inMessage);
}

void ThrowFmtMsgWithCode(int32_t inCode, const ustring& inMessage) {
    if (IsThrowAllowed())
        throw LPdfException(ustring(), inMessage, inCode, kPdfSeverity);
    LogThrowNotAllowed("UPdfDebugging::ThrowFmtMsg", __FILE__, __LINE__);
}

void ThrowInternalWithCode(int32_t inCode, const ustring& inText) {
    // The last argument marks the exception internal, which makes UserFailureText replace its
    // text.
    if (IsThrowAllowed())
        throw LPdfException(ustring(), inText, inCode, kPdfSeverity, true);
    LogThrowNotAllowed("UPdfDebugging::ThrowInternalWithCode", __FILE__, __LINE__);
}

void AssertFailed(int32_t inCode, const char* inText, const char* inFunction, const char* inFile,
                  int inLine) {
    if (IsThrowAllowed())
        throw LPdfException(ustring(), ustring(inText ? inText : ""), inCode, kPdfSeverity, true);
    LogThrowNotAllowed(inFunction, inFile, inLine);
}

void ThrowStatus(int32_t inStatus, const char* inFunction, const char* inFile, int inLine) {
    if (IsThrowAllowed())
        throw LPdfException(ustring(), ustring(), inStatus, kPdfSeverity);
    LogThrowNotAllowed(inFunction, inFile, inLine);
}

void ThrowUserError(const char* inKey, int32_t inCode, const char* inFunction, const char* inFile,
                    int inLine) {
    // The gate is tested before the string table is consulted, as the text is needed just for the
    // exception.
    if (!IsThrowAllowed()) {
        LogThrowNotAllowed(inFunction, inFile, inLine);
        return;
    }
    const ustring key(inKey ? inKey : "");
    throw LPdfException(key, ustring_load(key, "Folmarin"), inCode, kPdfSeverity);
}

ustring UserFailureText(const std::exception& inFailure) {
    const auto* failure = dynamic_cast<const LPdfException*>(&inFailure);
    if (failure == nullptr)
        return ustring(inFailure.what());
    if (!failure->IsInternal())
        return failure->text();
    return ustring_load(failure->code() == kPdfErrNull ? "TSPDFErrMissingObject"
                                                       : "TSPDFErrUnreadableData",
                        "Folmarin");
}

} // namespace UPdfDebugging
