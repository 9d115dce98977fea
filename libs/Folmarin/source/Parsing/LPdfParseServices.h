// LPdfParseServices: what the file-object parser asks of the document beyond
// the element services: decryption of the strings of an encrypted file, the
// stream objects of stream dictionaries read from a file, and the notes of
// names read as written and hex strings mended in a damaged file. A document that
// reads files implements it beside LPdfDocServices; the parser finds it with
// a dynamic cast of the document it was given.
#pragma once

#include "Element/PdfElementTypes.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class LPdfDict;
struct PdfStreamPlace;

class LPdfParseServices {
  public:
    virtual ~LPdfParseServices() = default;

    // True when the document has a security handler.
    virtual bool IsEncrypted() const = 0;
    // The decryption of string bytes read inside the object inId; the bytes
    // unchanged when the object number is 0 or there is no handler.
    virtual void DecryptString(std::string& outBytes, const std::string& inBytes,
                               const SPdfObjRef& inId) = 0;

    // Makes the stream object of a stream dictionary whose data starts at the
    // input's position and attaches it to ioDict. The data length is the
    // dictionary's Length when "endstream" follows the data there, else
    // where the structure of the input puts the data's end (PdfStreamEnds);
    // it is stored in outLength. With inExpectedSize above 0 the decoding is
    // limited to that many bytes. ioPlace tells what holds the dictionary
    // (an array or a dictionary for a direct stream, which no "endobj"
    // follows) and, for an input the document knows the structure of (its
    // file), is given the finder of that structure; it receives how the
    // data's end was found. False when no stream object could be made.
    virtual bool NewStreamFromInput(std::istream& ioInput, LPdfDict& ioDict, int64_t& outLength,
                                    const SPdfObjRef& inId, int32_t inExpectedSize,
                                    PdfStreamPlace& ioPlace) = 0;

    // Told by the parser of a name of the object inRef (an invalid reference
    // for one read outside the numbered objects: a trailer, cross-reference
    // data) that holds a '#' not followed by two hex digits: inName is the
    // name's bytes, read as written (LPdfToken::IsNameAsWritten). Told for
    // every such name read; the object is read on.
    virtual void NoteNameAsWritten(const SPdfObjRef& /*inRef*/, std::string_view /*inName*/) {}
    // Told by the parser of a hex string of the object inRef (as above)
    // that was mended: inRepairs says how (LPdfToken::HexRepairs). Told for
    // every such string read; the object is read on.
    virtual void NoteHexStringRepairs(const SPdfObjRef& /*inRef*/, uint8_t /*inRepairs*/) {}
};
