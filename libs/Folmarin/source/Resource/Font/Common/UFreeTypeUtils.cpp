// Per-thread FreeType library and FreeType streams over PDF streams.
#include "Resource/Font/Common/UFreeTypeUtils.h"

#include "Base/LPdfException.h"
#include "IO/LPdfPDFStream.h"
#include "utils/log/Logger.h"

namespace UFreeTypeUtils {

namespace {

// The thread's library, freed when the thread ends.
struct FreeTypeInit {
    FT_Library library = nullptr;
    FreeTypeInit() {
        if (FT_Init_FreeType(&library) != 0) {
            // Null is the failure mark that both the destructor and the callers of
            // GetFreeTypeLibrary test for.
            library = nullptr;
            TS_LOG_ERROR("UFreeTypeUtils::GetFreeTypeLibrary") << "error - FT_Init_FreeType";
            return;
        }
        FT_Int major = 0, minor = 0, patch = 0;
        FT_Library_Version(library, &major, &minor, &patch);
        TS_LOG_INFO("UFreeTypeUtils::GetFreeTypeLibrary")
            << "FREETYPE VERSION: " << int(major) << "." << int(minor) << "." << int(patch);
    }
    ~FreeTypeInit() {
        // FT_Done_FreeType also destroys faces still open on the library, so a StreamFace has to
        // be gone before the thread that opened it ends.
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

// Does nothing when FreeType closes the stream, because the PDF stream belongs to whoever holds
// it, not to the FT_StreamRec.
void CloseCallback(FT_Stream) {}

} // namespace

FT_Library GetFreeTypeLibrary() {
    thread_local FreeTypeInit init;
    return init.library;
}

void InitStreamFromPdfStream(LPdfPDFStream* inStream, FT_StreamRec& outStream) {
    GetFreeTypeLibrary();
    outStream = FT_StreamRec{};
    outStream.base = nullptr;
    outStream.size = 0;
    if (inStream != nullptr) {
        StPdfThrowRefused refuse;
        // A size of zero or less becomes 0, which StreamFace takes as having no font to open.
        const int64_t size = inStream->GetSize();
        // FreeType keeps sizes in an unsigned long; data beyond it is left out.
        outStream.size = size > 0 ? (unsigned long)(size) : 0;
    }
    outStream.pos = 0;
    // A plain pointer without ownership; StreamReadCallback gets its PDF stream back from here.
    outStream.pathname.pointer = inStream;
    outStream.read = StreamReadCallback;
    outStream.close = CloseCallback;
}

// The return value has two meanings: for a count of 0 it is an error code, so failure gives 1, and
// otherwise it is the number of bytes read, so failure gives 0.
unsigned long StreamReadCallback(FT_Stream inStream, unsigned long inOffset,
                                 unsigned char* outBuffer, unsigned long inCount) {
    // Called from FreeType's C code: nothing may be thrown through it.
    auto* stream = static_cast<LPdfPDFStream*>(inStream->pathname.pointer);
    if (stream == nullptr)
        return inCount == 0 ? 1 : 0;
    try {
        StPdfThrowRefused refuse;
        // The limit is tested first because a larger offset would turn negative in the cast to
        // int64_t.
        if (inOffset > (unsigned long)(INT64_MAX) || stream->SetMarker(int64_t(inOffset), 0) != 0)
            return inCount == 0 ? 1 : 0;
        if (inCount == 0)
            return 0;
        int64_t length = int64_t(std::min<unsigned long>(inCount, (unsigned long)(INT64_MAX)));
        if (stream->Read(outBuffer, length) != 0 || length < 0)
            return 0;
        return (unsigned long)(length);
    } catch (...) {
        return inCount == 0 ? 1 : 0;
    }
}

StreamFace::StreamFace(const std::shared_ptr<LPdfPDFStream>& inStream) : mStream(inStream) {
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr || !mStream)
        return;
    try {
        StPdfThrowRefused refuse;
        // The stream has to be open in decoded mode before the next call asks for its size.
        mStream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeDecoded);
        InitStreamFromPdfStream(mStream.get(), mRecord);
        if (mRecord.size == 0)
            return;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        // FreeType keeps this pointer while the face is open, so the record is a member and the
        // object cannot be copied.
        args.stream = &mRecord;
        if (FT_Open_Face(library, &args, 0, &mFace) != 0)
            mFace = nullptr;
    } catch (...) {
        mFace = nullptr;
    }
}

// The body runs before the members are destroyed, so FT_Done_Face can still use mRecord and
// mStream.
StreamFace::~StreamFace() {
    if (mFace != nullptr)
        FT_Done_Face(mFace);
}

} // namespace UFreeTypeUtils
