// Printing command streams as PDF content.
#include "Gfx/FMContentStreamWriter.h"

#include "Base/UPdfDebugging.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>

namespace FM {

namespace {

// Text is gathered in a string and handed to the stream in pieces of about
// this size: one stream call per piece instead of one per token.
constexpr size_t kFlushSize = 64 * 1024;

// An int32_t takes at most 11 characters ("-2147483648"), so the 16-byte buffer cannot run out and
// the error code needs no check. to_chars writes no terminating zero; the length comes from
// result.ptr.
void AppendInteger(std::string& ioText, int32_t inValue) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, inValue);
    ioText.append(text, size_t(result.ptr - text));
}

// Six decimals at most, trailing zeros and a bare point left out; without
// the locale (no digit grouping, always a point).
void AppendReal(std::string& ioText, double inValue) {
    // PDF has no notation for infinity or NaN, and to_chars would print letters that read back as
    // an operator, so such values become 0.
    if (!std::isfinite(inValue))
        inValue = 0.0;
    // In fixed notation the largest double has 309 digits before the point; with sign, point and
    // six decimals that makes 317 characters, which fit.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, inValue, std::chars_format::fixed, 6);
    std::string_view printed(text, size_t(result.ptr - text));
    if (printed.find('.') != std::string_view::npos) {
        // 1.500000 becomes 1.5; 2.000000 is first cut to "2." and then, below, to "2". The search
        // for a point guards whole numbers such as 100, whose zeros must stay.
        while (printed.size() > 1 && printed.back() == '0')
            printed.remove_suffix(1);
        if (printed.size() > 1 && printed.back() == '.')
            printed.remove_suffix(1);
    }
    ioText.append(printed);
}

// True for bytes a name cannot hold as they are: white space, control and non-ASCII bytes, the
// delimiters, and '#' itself, which would otherwise read back as the start of an escape.
bool NeedsEscape(uint8_t inByte) {
    if (inByte <= 0x20 || inByte >= 0x7F)
        return true;
    switch (inByte) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

void AppendName(std::string& ioText, const std::string& inName) {
    static const char kHex[] = "0123456789ABCDEF";
    ioText += '/';
    for (const char c : inName) {
        // char may be signed; without the cast a byte from 0x80 up would give a negative index
        // into kHex. 0xE9 gives indexes 14 and 9, so "#E9".
        const auto b = uint8_t(c);
        if (NeedsEscape(b)) {
            ioText += '#';
            ioText += kHex[b >> 4];
            ioText += kHex[b & 15];
        } else {
            ioText += c;
        }
    }
}

// Appends one value, calling itself for the items of containers, without a separator after it; the
// caller adds that. A null pointer appends nothing, unlike a kNull object, which prints "null".
void AppendArgument(std::string& ioText, const PDFObjectPtr& inValue) {
    if (!inValue)
        return;
    switch (inValue->GetKind()) {
    case PDFObject::kBoolean:
        ioText += inValue->AsBoolean()->GetValue() ? "true" : "false";
        break;
    case PDFObject::kNumber: {
        const PDFNumber* number = inValue->AsNumber();
        if (number->IsInteger())
            AppendInteger(ioText, number->GetInt());
        else
            AppendReal(ioText, number->GetReal());
        break;
    }
    case PDFObject::kString:
        // GetText holds the string as written, its delimiters included (NewElement in
        // FMGraphicState.cpp tells hex strings by their leading '<'), so it is copied without new
        // escaping.
        ioText += inValue->AsString()->GetText();
        break;
    case PDFObject::kName:
        AppendName(ioText, inValue->AsName()->GetText());
        break;
    case PDFObject::kArray: {
        ioText += '[';
        bool first = true;
        for (const auto& item : inValue->AsArray()->GetItems()) {
            if (!first)
                ioText += ' ';
            first = false;
            AppendArgument(ioText, item);
        }
        ioText += ']';
        break;
    }
    case PDFObject::kDictionary:
        ioText += "<<";
        for (const auto& entry : inValue->AsDictionary()->GetEntries()) {
            AppendName(ioText, entry.first);
            ioText += ' ';
            AppendArgument(ioText, entry.second);
            ioText += ' ';
        }
        ioText += ">>";
        break;
    case PDFObject::kNull:
        // A null operand stays an operand.
        ioText += "null";
        break;
    // A stream value ends up here and prints nothing; writeCommandStream prints the stream operand
    // of a BI command itself.
    default:
        break;
    }
}

// The operands of a command made of numbers only, read straight from the
// packed form (no object made for each); false, with nothing appended, when
// one operand is of another kind.
bool AppendNumericOperands(std::string& ioText, const uint8_t* inCommand) {
    const size_t count = PDFCommandStream::OperandCountOf(inCommand);
    const uint8_t* cursor = PDFCommandStream::OperandsOf(inCommand);
    // Remembered so that a later non-numeric operand can undo what was printed. For operands 1, 2
    // and a name, "1 2 " is cut off again and the caller prints all three from their objects. A
    // command without operands passes the loop and returns true.
    const size_t start = ioText.size();
    for (size_t i = 0; i < count; ++i) {
        double value = 0;
        bool integer = false;
        if (!PDFObject::ReadBinaryNumber(cursor, value, integer)) {
            ioText.resize(start);
            return false;
        }
        if (integer)
            AppendInteger(ioText, int32_t(value));
        else
            AppendReal(ioText, value);
        ioText += ' ';
    }
    return true;
}

void Flush(std::ostream& outStream, std::string& ioText) {
    outStream.write(ioText.data(), std::streamsize(ioText.size()));
    ioText.clear();
}

} // namespace

void writeArgument(std::ostream& outStream, const PDFObjectPtr& inValue) {
    std::string text;
    AppendArgument(text, inValue);
    Flush(outStream, text);
}

// Walks the commands and collects their text, handing it to the stream whenever it reaches
// kFlushSize. The check comes after a whole command, so the text can run past that size; the extra
// 4096 bytes reserved leave room for it.
void writeCommandStream(std::ostream& outStream, PDFCommandStream& inCommands) {
    std::string text;
    text.reserve(kFlushSize + 4096);
    for (auto it = inCommands.begin(); it != inCommands.end(); ++it) {
        const uint8_t* command = it.GetCommand();
        if (command == nullptr)
            continue;
        const std::string_view op = PDFCommandStream::OperatorOf(command);
        // A BI without a stream as its first operand is printed below like any other command.
        if (op == "BI" && it.GetOperandCount() >= 1 && it.GetOperand(0) &&
            it.GetOperand(0)->AsStream()) {
            const PDFStream* image = it.GetOperand(0)->AsStream();
            text += "BI\n";
            for (const auto& entry : image->GetDictionary().GetEntries()) {
                AppendName(text, entry.first);
                text += ' ';
                AppendArgument(text, entry.second);
                text += '\n';
            }
            text += "ID\n";
            // The image bytes go straight to the stream, past the text buffer, so everything
            // gathered so far has to be written first or it would land behind the data.
            Flush(outStream, text);
            if (image->GetLength() > 0)
                outStream.write(reinterpret_cast<const char*>(image->GetData()->data()),
                                std::streamsize(image->GetLength()));
            // The reader ends inline data at white space followed by EI and uses up that white
            // space, so this line break does not become part of the image.
            text += "\nEI\n";
            continue;
        }
        if (!AppendNumericOperands(text, command)) {
            for (const auto& operand : it.GetOperands()) {
                AppendArgument(text, operand);
                text += ' ';
            }
        }
        // Each operand has left a space behind it, so the operator follows directly: "1 0 0 rg".
        text += op;
        text += '\n';
        if (text.size() >= kFlushSize)
            Flush(outStream, text);
    }
    Flush(outStream, text);
    outStream.flush();
}

// Opening for writing is followed by SetSize(0), so that no tail of longer earlier data stays
// behind the new content.
void writeCommandStreamIntoStream(PDFCommandStream& inCommands, LPdfPDFStream& ioStream) {
    ioStream.MakeFlate();
    ioStream.Open(LPdfPDFStream::kModeWrite);
    ioStream.SetSize(0);
    LPdfStreamOStream out(ioStream);
    writeCommandStream(out, inCommands);
    out.flush();
}

// The creating call stands inside the PDF_ASSERT condition, so this relies on the macro evaluating
// its condition in every build. Nothing is returned: when the stream cannot be created, the
// function just ends without writing commands.
void createPDFStreamFromCommandStream(LPdfPDFDoc* inDoc, PDFCommandStream& inCommands,
                                      SPdfObjRef& outRef) {
    TPdfElement<LPdfDict> streamDict;
    if (!PDF_ASSERT(
            UPdfObjectUtils::CreateNewStreamDict(inDoc, streamDict, &outRef) &&
                !streamDict.IsEmpty(),
            "!( UPdfObjectUtils::CreateNewStreamDict( i_docID, streamDict, &o_streamRef ) )"))
        return;
    std::shared_ptr<LPdfPDFStream> stream;
    if (streamDict->GetStreamPtr(stream))
        writeCommandStreamIntoStream(inCommands, *stream);
}

} // namespace FM
