/*
 * Breaks the last operand of a text-showing operator into pieces in content order: one string for
 * Tj, ' and ", or the strings and numbers of a TJ array. Reading the last operand suits " too,
 * whose string follows two spacing numbers.
 */
#include "Outlining/TextPieces.h"

#include "Gfx/FMPDFObject.h"

bool CollectGlyphCheckPieces(FM::PDFCommandStream::iterator& ioCommand,
                             std::vector<TextPiece>& outPieces) {
    // Cleared first, and each failing return comes before anything is added, so false leaves the
    // list empty.
    outPieces.clear();
    const std::string_view op = ioCommand.GetOperator();
    const size_t count = ioCommand.GetOperandCount();
    if (count == 0)
        return false;
    const FM::PDFObjectPtr& last = ioCommand.GetOperand(count - 1);
    if (!last)
        return false;
    if (op == "Tj" || op == "'" || op == "\"") {
        const FM::PDFString* text = last->AsString();
        if (text == nullptr)
            return false;
        outPieces.push_back(TextPiece{true, 0, text->Decode()});
        return true;
    }
    if (op != "TJ")
        return false;
    const FM::PDFArray* array = last->AsArray();
    if (array == nullptr)
        return false;
    for (size_t i = 0; i < array->GetCount(); ++i) {
        const FM::PDFObjectPtr& item = array->GetAt(i);
        if (!item)
            continue;
        if (const FM::PDFString* text = item->AsString())
            outPieces.push_back(TextPiece{true, 0, text->Decode()});
        else if (const FM::PDFNumber* number = item->AsNumber())
            outPieces.push_back(TextPiece{false, number->GetReal(), {}});
    }
    // An empty array also ends here, giving true with no pieces.
    return true;
}
