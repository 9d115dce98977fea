// UTSPdfFont: making the font objects and opening their programs.
#include "Outlining/UTSPdfFont.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Outlining/UTSpdfLumpFont.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/UFreeTypeUtils.h"
#include "Resource/Font/Simple/LPdfSimpleFont.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

// FreeType keeps a pointer to the stream record while the face is open, so the record has heap
// storage of its own with a fixed address. No program is opened until InitFont.
UTSPdfFont::UTSPdfFont(const std::shared_ptr<LPdfFont>& inFont, const std::string& inKey)
    : mFont(inFont), mProgramStream(std::make_unique<FT_StreamRec>()), mKey(inKey) {}

UTSPdfFont::~UTSPdfFont() {
    // The face reads through the stream record: close it first.
    mFace.reset();
    StPdfThrowRefused refuse;
    mProgramData.reset();
    mProgramElement.Reset();
}

bool UTSPdfFont::InitFont() {
    if (!mFont ||
        !LPdfFontToFreetypeFont(*mFont, mFace, *mProgramStream, mProgramElement, mProgramData)) {
        TS_LOG_ERROR("UTSPdfFont::InitFont") << "LPdfFontToFreetypeFont failed";
        return false;
    }
    // Program data exists only for an embedded program; for a base font FreeType opens the file
    // itself and the size is 0.
    mProgramSize = mProgramData ? mProgramStream->size : 0;
    return true;
}

bool UTSPdfFont::GetGlyphOutline(uint32_t inGlyph, LPdfPath& ioPath,
                                 const tsu::Matrix2D& inMatrix) {
    // The face must already be at the wanted size, because the stored outlines follow it. Without
    // a face Append returns false.
    return mOutlines.Append(GetFace(), inGlyph, ioPath, inMatrix);
}

// Returns true even when InitFont fails: the font is then handed out without a face, and callers
// have to test for that. An embedded program that FreeType refuses takes another way, as the
// exception from OpenProgram passes through and outFont stays as it was.
bool UTSPdfFont::LPdfFontToUTSPdfFont(const std::shared_ptr<LPdfFont>& inFont,
                                      std::shared_ptr<UTSPdfFont>& outFont,
                                      const std::string& inKey) {
    auto font = std::make_shared<UTSpdfLumpFont>(inFont, inKey);
    if (const auto* desc = dynamic_cast<const LPdfDescFont*>(inFont.get()))
        if (desc->GetFontDescriptor() != nullptr)
            font->SetDescriptorFlags(desc->GetFontDescriptor()->GetFlags());
    if (!font->InitFont())
        TS_LOG_ERROR("UTSPdfFont::LPdfFontToUTSPdfFont") << "InitFont() failed";
    outFont = std::move(font);
    return true;
}

namespace {

bool OpenProgram(const TPdfElement<LPdfDict>& inProgram, std::shared_ptr<UTSPdfFontFace>& outFace,
                 FT_StreamRec& ioStream, std::shared_ptr<LPdfPDFStream>& outData) {
    FT_Library library = UFreeTypeUtils::GetFreeTypeLibrary();
    std::shared_ptr<LPdfPDFStream> data;
    FT_Face face = nullptr;
    {
        StPdfThrowRefused refuse;
        if (library != nullptr && inProgram->GetStreamPtr(data) && data) {
            // FreeType needs the font's own bytes, so the stream is read with its filters undone.
            data->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeDecoded);
            UFreeTypeUtils::InitStreamFromPdfStream(data.get(), ioStream);
            FT_Open_Args args{};
            args.flags = FT_OPEN_STREAM;
            args.stream = &ioStream;
            // The size is tested first, so an empty program is not handed to FreeType.
            if (ioStream.size == 0 || FT_Open_Face(library, &args, 0, &face) != 0)
                face = nullptr;
        }
    }
    if (face == nullptr)
        TS_LOG_ERROR("LPdfFontToFreetypeFont") << "FT_Open_Face failed!";
    // A null face raises: the program is unusable.
    outFace = std::make_shared<UTSPdfFontFace>(face);
    // The stream record was set up from a raw pointer to this data, so the caller must hold the
    // data for as long as the face is open.
    outData = std::move(data);
    return true;
}

} // namespace

// Tries the embedded program, then a base font file of the font's name, then Helvetica. An
// embedded program that does not open raises instead of falling back, so the substitutes serve
// only fonts without a program. For them ioStream and outData are left untouched.
bool LPdfFontToFreetypeFont(LPdfFont& inFont, std::shared_ptr<UTSPdfFontFace>& outFace,
                            FT_StreamRec& ioStream, TPdfElement<LPdfDict>& outElement,
                            std::shared_ptr<LPdfPDFStream>& outData) {
    outFace.reset();
    {
        StPdfThrowRefused refuse;
        outElement = inFont.GetFontProgramStream();
    }
    if (!outElement.IsEmpty())
        return OpenProgram(outElement, outFace, ioStream, outData);
    const std::string& name = inFont.GetBaseFont();
    if (LoadBaseFont(name, outFace))
        return true;
    TS_LOG_WARN("LPdfFontToFreetypeFont")
        << "No font file found for \"" << name << "\", using Helvetica";
    if (LoadBaseFont("Helvetica", outFace))
        return true;
    TS_LOG_WARN("LPdfFontToFreetypeFont") << "no Helvetica font!";
    return false;
}

namespace {

// A base font is named by a plain file name: the name comes from the PDF
// file, and must not reach beyond the base font folder.
bool IsPlainFileName(const std::string& inName) {
    // The explicit length 3 brings the NUL into the search set; without it the literal would end
    // before the NUL. "Helvetica" passes, while "../Helvetica" fails on its slash.
    return !inName.empty() && inName != "." && inName != ".." &&
           inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace

// outFace is set only on success, so the caller can go on to another name after a false.
bool LoadBaseFont(const std::string& inName, std::shared_ptr<UTSPdfFontFace>& outFace) {
    FT_Library library = UFreeTypeUtils::GetFreeTypeLibrary();
    if (library == nullptr || !IsPlainFileName(inName))
        return false;
    const UFileSpecCore file = find_localised_resource(ustring("Required/Base/" + inName));
    std::error_code error;
    // With the error_code argument a failed file query gives false here instead of throwing.
    if (!file.is_valid() || !std::filesystem::is_regular_file(file.native_path(), error))
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.native_path().c_str(), 0, &face) != 0 || face == nullptr)
        return false;
    outFace = std::make_shared<UTSPdfFontFace>(face);
    return true;
}
