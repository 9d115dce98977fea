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

namespace FM {

namespace {

void WriteReal(std::ostream& outStream, double inValue) {
    if (!std::isfinite(inValue))
        inValue = 0.0;
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, inValue, std::chars_format::fixed, 6);
    std::string_view printed(text, size_t(result.ptr - text));
    if (printed.find('.') != std::string_view::npos) {
        while (printed.size() > 1 && printed.back() == '0')
            printed.remove_suffix(1);
        if (printed.size() > 1 && printed.back() == '.')
            printed.remove_suffix(1);
    }
    outStream.write(printed.data(), std::streamsize(printed.size()));
}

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

void WriteName(std::ostream& outStream, const std::string& inName) {
    static const char kHex[] = "0123456789ABCDEF";
    outStream << '/';
    for (const char c : inName) {
        const auto b = uint8_t(c);
        if (NeedsEscape(b))
            outStream << '#' << kHex[b >> 4] << kHex[b & 15];
        else
            outStream << c;
    }
}

} // namespace

void writeArgument(std::ostream& outStream, const PDFObjectPtr& inValue) {
    if (!inValue)
        return;
    switch (inValue->GetKind()) {
    case PDFObject::kBoolean:
        outStream << (inValue->AsBoolean()->GetValue() ? "true" : "false");
        break;
    case PDFObject::kNumber: {
        const PDFNumber* number = inValue->AsNumber();
        if (number->IsInteger()) {
            // Without the stream's locale: no digit grouping.
            char text[16];
            const auto result = std::to_chars(text, text + sizeof text, number->GetInt());
            outStream.write(text, result.ptr - text);
        } else
            WriteReal(outStream, number->GetReal());
        break;
    }
    case PDFObject::kString:
        outStream << inValue->AsString()->GetText();
        break;
    case PDFObject::kName:
        WriteName(outStream, inValue->AsName()->GetText());
        break;
    case PDFObject::kArray: {
        outStream << '[';
        bool first = true;
        for (const auto& item : inValue->AsArray()->GetItems()) {
            if (!first)
                outStream << ' ';
            first = false;
            writeArgument(outStream, item);
        }
        outStream << ']';
        break;
    }
    case PDFObject::kDictionary:
        outStream << "<<";
        for (const auto& entry : inValue->AsDictionary()->GetEntries()) {
            WriteName(outStream, entry.first);
            outStream << ' ';
            writeArgument(outStream, entry.second);
            outStream << ' ';
        }
        outStream << ">>";
        break;
    case PDFObject::kNull:
        // A null operand stays an operand.
        outStream << "null";
        break;
    default:
        break;
    }
}

void writeCommandStream(std::ostream& outStream, PDFCommandStream& inCommands) {
    for (auto it = inCommands.begin(); it != inCommands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (op == "BI" && it.GetOperandCount() >= 1 && it.GetOperand(0) &&
            it.GetOperand(0)->AsStream()) {
            const PDFStream* image = it.GetOperand(0)->AsStream();
            outStream << "BI\n";
            for (const auto& entry : image->GetDictionary().GetEntries()) {
                WriteName(outStream, entry.first);
                outStream << ' ';
                writeArgument(outStream, entry.second);
                outStream << '\n';
            }
            outStream << "ID\n";
            if (image->GetLength() > 0)
                outStream.write(reinterpret_cast<const char*>(image->GetData()->data()),
                                std::streamsize(image->GetLength()));
            outStream << "\nEI\n";
            continue;
        }
        for (const auto& operand : it.GetOperands()) {
            writeArgument(outStream, operand);
            outStream << ' ';
        }
        outStream << op << '\n';
    }
    outStream.flush();
}

void writeCommandStreamIntoStream(PDFCommandStream& inCommands, LPdfPDFStream& ioStream) {
    ioStream.MakeFlate();
    ioStream.Open(LPdfPDFStream::kModeWrite);
    ioStream.SetSize(0);
    LPdfStreamOStream out(ioStream);
    writeCommandStream(out, inCommands);
    out.flush();
}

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
