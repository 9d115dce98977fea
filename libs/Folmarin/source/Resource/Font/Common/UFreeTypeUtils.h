// FreeType for the font code: one FreeType library per thread (made on first
// use, freed when the thread ends) and a FreeType stream that reads the
// decoded data of a PDF stream, so that embedded font programs open without
// a copy.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>

class LPdfPDFStream;

namespace UFreeTypeUtils {

// The calling thread's library; null when FreeType could not be initialised
// (logged once per thread, not retried).
FT_Library GetFreeTypeLibrary();

// Fills outStream to read inStream's decoded data from its start. The caller
// keeps inStream alive while a face opened on it is open.
void InitStreamFromPdfStream(LPdfPDFStream* inStream, FT_StreamRec& outStream);

// FreeType's read function: positions at inOffset and reads up to inCount
// bytes; a count of 0 only positions (0 on success, non-zero when the offset
// lies beyond the data).
unsigned long StreamReadCallback(FT_Stream inStream, unsigned long inOffset,
                                 unsigned char* outBuffer, unsigned long inCount);

// A face opened on a PDF stream, closed with the object.
class StreamFace {
  public:
    // Opens face 0 of the stream's decoded data; IsOpen tells whether it
    // worked. Never throws.
    explicit StreamFace(const std::shared_ptr<LPdfPDFStream>& inStream);
    ~StreamFace();
    StreamFace(const StreamFace&) = delete;
    StreamFace& operator=(const StreamFace&) = delete;

    bool IsOpen() const { return mFace != nullptr; }
    FT_Face Get() const { return mFace; }

  private:
    std::shared_ptr<LPdfPDFStream> mStream;
    FT_StreamRec mRecord{};
    FT_Face mFace = nullptr;
};

} // namespace UFreeTypeUtils
