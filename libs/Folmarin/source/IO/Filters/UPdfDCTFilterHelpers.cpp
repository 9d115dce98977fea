/*
 * Drives libjpeg in both directions, moving compressed data through the IO object in mIOBuffer
 * pieces. Decoding runs BeginDecode, ReadRow for each row and FinishDecode; encoding runs
 * BeginEncode, WriteRow for each row and FinishEncode. A fatal library error goes to ErrorExit,
 * which records the text, destroys the codec and jumps back into Protected, and the calling method
 * then reports failure. Both directions use the mCodec storage, so mDecoding tells which one is
 * active.
 */
#include "IO/Filters/UPdfDCTFilterHelpers.h"

#include "Base/LPdfException.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Shared by all codecs and read when an image is begun, so a change does not affect an image
// already in progress.
std::atomic<int64_t> gMemoryLimit{LPdfJpegCodec::kDefaultMemoryLimit};

// libjpeg's own message formatting, taken from a standard error manager.
using FormatFunction = void (*)(j_common_ptr, char*);
// Only the function pointer outlives the local manager. FormatMessage needs it because the codec's
// own manager has that slot replaced, and calling through the slot would recurse.
FormatFunction StandardFormat() {
    static const FormatFunction format = [] {
        jpeg_error_mgr manager;
        jpeg_std_error(&manager);
        return manager.format_message;
    }();
    return format;
}

// Message code of errors raised here that libjpeg's table does not know;
// their text is carried separately.
constexpr int kOwnMessageCode = -1000;

// The texts kept from an exception of the compressed-data I/O.
constexpr size_t kMaxIOText = 79;

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

} // namespace

LPdfJpegCodec::LPdfJpegCodec(IO& inIO) : mIO(inIO) {
    // Zeroed storage makes Exists false, so Destroy does nothing until an image has been begun.
    std::memset(&mCodec, 0, sizeof mCodec);
    std::memset(&mSource, 0, sizeof mSource);
    std::memset(&mDestination, 0, sizeof mDestination);
    std::memset(&mProgress, 0, sizeof mProgress);
    InstallHandlers();
}

LPdfJpegCodec::~LPdfJpegCodec() {
    Destroy();
}

void LPdfJpegCodec::SetMemoryLimit(int64_t inBytes) {
    gMemoryLimit = inBytes > 0 ? inBytes : 0;
}
int64_t LPdfJpegCodec::GetMemoryLimit() {
    return gMemoryLimit;
}

// Works inside each callback because client_data is set before the libjpeg object is created, and
// creation preserves it. The pointer is the codec's address, so the codec must stay in place while
// an image is open.
LPdfJpegCodec& LPdfJpegCodec::Of(j_common_ptr inInfo) {
    return *static_cast<LPdfJpegCodec*>(inInfo->client_data);
}

void LPdfJpegCodec::InstallHandlers() {
    std::memset(&mErrorManager, 0, sizeof mErrorManager);
    // Has to run before the assignments below, since it fills in the standard handlers that they
    // replace. It also sets the warning count back to zero for the new image.
    jpeg_std_error(&mErrorManager);
    mErrorManager.error_exit = &ErrorExit;
    mErrorManager.emit_message = &EmitMessage;
    mErrorManager.output_message = &OutputMessage;
    mErrorManager.format_message = &FormatMessage;
    mErrorManager.trace_level = mTraceLevel;
    mProgress.progress_monitor = &ProgressMonitor;
}

// A function calling setjmp is never inlined, so the jump lands in this
// frame; the calls made inside hold no objects with destructors.
template <class F> bool LPdfJpegCodec::Protected(F&& inCall) {
    // Returns 0 when the jump point is set and 1 when ErrorExit jumps here. Calls must not be
    // nested: an inner one would overwrite mJump and clear mJumpSet while the outer call is still
    // running.
    if (setjmp(mJump) != 0) {
        mJumpSet = false;
        return false;
    }
    mJumpSet = true;
    inCall();
    mJumpSet = false;
    return true;
}

// jpeg_destroy sets mem to null, so this turns false after a normal end and after an error alike.
// It serves encoding too, because both libjpeg structs begin with the same common fields.
bool LPdfJpegCodec::Exists() const {
    return mCodec.mDecompress.mem != nullptr;
}

void LPdfJpegCodec::Destroy() {
    if (Exists())
        Protected([this] { jpeg_destroy(Common()); });
}

int LPdfJpegCodec::WarningCount() const {
    return int(mErrorManager.num_warnings);
}

// --- Error manager ------------------------------------------------------------

void LPdfJpegCodec::ErrorExit(j_common_ptr inInfo) {
    // The message is formatted before the object is destroyed. Since destruction comes before the
    // jump, callers find Exists false after a failure and have nothing to release, while
    // mErrorText stays readable until the next image is begun.
    LPdfJpegCodec& codec = Of(inInfo);
    (*inInfo->err->output_message)(inInfo);
    jpeg_destroy(inInfo);
    if (!codec.mJumpSet)
        std::abort(); // every libjpeg call is protected; this cannot happen
    longjmp(codec.mJump, 1);
}

void LPdfJpegCodec::EmitMessage(j_common_ptr inInfo, int inLevel) {
    LPdfJpegCodec& codec = Of(inInfo);
    jpeg_error_mgr* err = inInfo->err;
    if (inLevel < 0) {
        // Only the first warning of an image is logged unless the trace level is 3 or more, as
        // damaged data can raise a great many.
        if ((err->num_warnings == 0 || codec.mTraceLevel >= 3) &&
            tsu::g_logger.enabled(tsu::kLogInfo)) {
            char text[JMSG_LENGTH_MAX];
            (*err->format_message)(inInfo, text);
            TS_LOG_INFO("`anonymous-namespace'::EmitMessage") << static_cast<const char*>(text);
        }
        // Counted whether or not it was logged; WarningCount reports this number.
        ++err->num_warnings;
    } else if (codec.mTraceLevel >= inLevel) {
        (*err->output_message)(inInfo);
    }
}

void LPdfJpegCodec::OutputMessage(j_common_ptr inInfo) {
    LPdfJpegCodec& codec = Of(inInfo);
    char text[JMSG_LENGTH_MAX];
    (*inInfo->err->format_message)(inInfo, text);
    // Messages accumulate one per line, so trace output may stand before the text of a fatal
    // error.
    if (!codec.mErrorText.empty())
        codec.mErrorText += '\n';
    codec.mErrorText += text;
}

void LPdfJpegCodec::FormatMessage(j_common_ptr inInfo, char* outBuffer) {
    LPdfJpegCodec& codec = Of(inInfo);
    const jpeg_error_mgr* err = inInfo->err;
    // Codes outside libjpeg's table, such as kOwnMessageCode or one taken from an exception, have
    // no text there, so the stored mIOText is used instead.
    const bool known = err->msg_code > 0 && err->msg_code <= err->last_jpeg_message;
    if (!known && !codec.mIOText.empty()) {
        std::snprintf(outBuffer, JMSG_LENGTH_MAX, "%s", codec.mIOText.c_str());
        return;
    }
    StandardFormat()(inInfo, outBuffer);
}

void LPdfJpegCodec::ProgressMonitor(j_common_ptr inInfo) {
    LPdfJpegCodec& codec = Of(inInfo);
    if (!inInfo->is_decompressor)
        return;
    const auto* info = reinterpret_cast<j_decompress_ptr>(inInfo);
    // Bounds the decoding work, as a progressive image may go over its coefficients again in each
    // scan.
    if (info->input_scan_number > kMaxScans) {
        // The text must be in place before error_exit is called, because FormatMessage picks it up
        // on the way out.
        codec.mIOText =
            "Too many scans in progressive JPEG data (more than " + std::to_string(kMaxScans) + ")";
        inInfo->err->msg_code = kOwnMessageCode;
        (*inInfo->err->error_exit)(inInfo);
    }
}

// Turns an I/O failure into an ordinary libjpeg error, so it leaves through ErrorExit and the
// jump. Callers must hold no object with a destructor at this point.
void LPdfJpegCodec::FailIO(int inCode, bool /*inReading*/) {
    j_common_ptr info = Common();
    info->err->msg_code = inCode;
    (*info->err->error_exit)(info);
    std::abort(); // error_exit never returns
}

// --- Source manager -------------------------------------------------------------

void LPdfJpegCodec::InitSource(j_decompress_ptr) {}
void LPdfJpegCodec::TermSource(j_decompress_ptr) {}

boolean LPdfJpegCodec::FillInput(j_decompress_ptr inInfo) {
    LPdfJpegCodec& codec = Of(reinterpret_cast<j_common_ptr>(inInfo));
    // FALSE tells libjpeg to suspend. Once the input has ended, it is not read again.
    if (codec.mInputEnded)
        return FALSE;
    // Goes in as the room in the buffer and comes back as the number of bytes read.
    int64_t count = kIOBufferSize;
    int failCode = 0;
    bool failed = false;
    // Exceptions are caught here because they must not unwind through libjpeg's C frames.
    try {
        codec.mIO.ReadCompressed(codec.mIOBuffer, count);
    } catch (const LPdfException& e) {
        failed = true;
        failCode = e.code();
        // Cut to 79 characters, which fits libjpeg's message buffer.
        codec.mIOText.assign(e.text().c_str(), std::min(e.text().size(), kMaxIOText));
    } catch (...) {
        failed = true;
        failCode = JERR_FILE_READ;
    }
    // The error exit jumps; it is left outside the handlers so that the
    // exception object is gone by then.
    if (failed)
        codec.FailIO(failCode, true);
    if (count <= 0) {
        // The data ends: warn, offer an end-of-image marker and suspend, so
        // that no further scanline comes and a missing one fails the finish.
        codec.mInputEnded = true;
        // Keeps FinishDecode from counting the two marker bytes as unread input.
        codec.mBufferIsReal = false;
        WARNMS(inInfo, JWRN_JPEG_EOF);
        inInfo->src->next_input_byte = kEndOfImage;
        inInfo->src->bytes_in_buffer = sizeof kEndOfImage;
        return FALSE;
    }
    codec.mBufferIsReal = true;
    inInfo->src->next_input_byte = codec.mIOBuffer;
    inInfo->src->bytes_in_buffer = size_t(count);
    return TRUE;
}

void LPdfJpegCodec::SkipInput(j_decompress_ptr inInfo, long inCount) {
    if (inCount <= 0)
        return;
    jpeg_source_mgr* src = inInfo->src;
    size_t remaining = size_t(inCount);
    // Skipping 500 bytes with 200 buffered leaves 300 for the next piece; if that brings 400, the
    // pointer moves on by 300 and 100 remain.
    while (remaining > src->bytes_in_buffer) {
        remaining -= src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        if (!FillInput(inInfo))
            return; // the data ended; the end-of-image marker stays
    }
    src->next_input_byte += remaining;
    src->bytes_in_buffer -= remaining;
}

// --- Destination manager -------------------------------------------------------

bool LPdfJpegCodec::PassDown(const uint8_t* inData, size_t inCount) {
    if (inCount == 0)
        return true;
    int64_t count = int64_t(inCount);
    int status = 0;
    int failCode = 0;
    bool failed = false;
    try {
        status = mIO.WriteCompressed(inData, count);
    } catch (const LPdfException& e) {
        failed = true;
        failCode = e.code();
        mIOText.assign(e.text().c_str(), std::min(e.text().size(), kMaxIOText));
    } catch (...) {
        failed = true;
        failCode = JERR_FILE_WRITE;
    }
    if (failed)
        FailIO(failCode, false);
    // A short write counts as a failure even with status 0, since dropped bytes would corrupt the
    // image; a nonzero status supplies its own code.
    if (status != 0 || count != int64_t(inCount))
        FailIO(status != 0 ? status : JERR_FILE_WRITE, false);
    return true;
}

void LPdfJpegCodec::InitDestination(j_compress_ptr inInfo) {
    LPdfJpegCodec& codec = Of(reinterpret_cast<j_common_ptr>(inInfo));
    inInfo->dest->next_output_byte = codec.mIOBuffer;
    inInfo->dest->free_in_buffer = kIOBufferSize;
}

boolean LPdfJpegCodec::EmptyOutput(j_compress_ptr inInfo) {
    LPdfJpegCodec& codec = Of(reinterpret_cast<j_common_ptr>(inInfo));
    // libjpeg calls this when the buffer is full and expects all of it to be written, whatever the
    // pointer and free count say.
    codec.PassDown(codec.mIOBuffer, kIOBufferSize);
    inInfo->dest->next_output_byte = codec.mIOBuffer;
    inInfo->dest->free_in_buffer = kIOBufferSize;
    return TRUE;
}

void LPdfJpegCodec::TermDestination(j_compress_ptr inInfo) {
    LPdfJpegCodec& codec = Of(reinterpret_cast<j_common_ptr>(inInfo));
    // Passes down only the used part of the last buffer; if nothing is used, PassDown returns at
    // once.
    codec.PassDown(codec.mIOBuffer, kIOBufferSize - inInfo->dest->free_in_buffer);
    inInfo->dest->next_output_byte = codec.mIOBuffer;
    inInfo->dest->free_in_buffer = kIOBufferSize;
}

// --- Decoding -------------------------------------------------------------------

bool LPdfJpegCodec::BeginDecode(SDecodeInfo& outInfo) {
    outInfo = SDecodeInfo{};
    // Must come before the memset, which would otherwise wipe the pointer to libjpeg's memory and
    // leak it.
    Destroy();
    std::memset(&mCodec, 0, sizeof mCodec);
    InstallHandlers();
    mErrorText.clear();
    mIOText.clear();
    mInputEnded = false;
    mBufferIsReal = false;
    mDecoding = true;

    j_decompress_ptr info = Decompress();
    // Set before creation, because creating the object can already fail and ErrorExit needs both
    // fields.
    info->err = &mErrorManager;
    info->client_data = this;
    if (!Protected([info] { jpeg_create_decompress(info); }))
        return false;
    // The memory manager exists only after creation, so the limit cannot be set earlier.
    info->mem->max_memory_to_use = long(gMemoryLimit.load());
    mSource.init_source = &InitSource;
    mSource.fill_input_buffer = &FillInput;
    mSource.skip_input_data = &SkipInput;
    mSource.resync_to_restart = &jpeg_resync_to_restart;
    mSource.term_source = &TermSource;
    mSource.next_input_byte = nullptr;
    // An empty buffer makes libjpeg call FillInput for the first byte.
    mSource.bytes_in_buffer = 0;
    info->src = &mSource;
    info->progress = &mProgress;

    int header = JPEG_SUSPENDED;
    if (!Protected([info, &header] { header = jpeg_read_header(info, TRUE); }))
        return false;
    boolean started = FALSE;
    if (header == JPEG_HEADER_OK &&
        !Protected([info, &started] { started = jpeg_start_decompress(info); }))
        return false;
    // Reached when either the header or the start was suspended; started stays FALSE in both
    // cases.
    if (!started) {
        // The data ended before the image could start.
        mErrorText = mErrorManager.jpeg_message_table[JWRN_JPEG_EOF];
        Destroy();
        return false;
    }
    outInfo.mWidth = info->output_width;
    outInfo.mHeight = info->output_height;
    outInfo.mComponents = info->output_components;
    outInfo.mPrecision = info->data_precision;
    // Samples above 8 bits take two bytes: 100 pixels of 3 components need 300 bytes at 8 bits and
    // 600 at 12.
    outInfo.mRowSize = (outInfo.mPrecision + 7) / 8 * outInfo.mWidth * outInfo.mComponents;
    return true;
}

// Returns 1 for a row, 0 when there is none left or the input ran out, and -1 on an error. As the
// error destroys the codec, later calls return 0.
int LPdfJpegCodec::ReadRow(uint8_t* outRow) {
    j_decompress_ptr info = Decompress();
    if (!Exists() || !mDecoding || info->output_scanline >= info->output_height)
        return 0;
    JDIMENSION lines = 0;
    JSAMPROW rows[1] = {outRow};
    if (!Protected([info, &rows, &lines] { lines = jpeg_read_scanlines(info, rows, 1); }))
        return -1;
    return lines > 0 ? 1 : 0;
}

bool LPdfJpegCodec::FinishDecode(int64_t& outUnread) {
    outUnread = 0;
    if (!Exists() || !mDecoding)
        return true;
    j_decompress_ptr info = Decompress();
    // libjpeg raises an error here if rows are still unread, so stopping early gives false.
    const bool ok = Protected([info] { jpeg_finish_decompress(info); });
    // Bytes of the last piece that libjpeg did not use, which lie beyond the image. mSource is a
    // member, so the count survives even if the finish failed and destroyed the codec.
    if (mBufferIsReal)
        outUnread = int64_t(mSource.bytes_in_buffer);
    Destroy();
    return ok;
}

// --- Encoding -------------------------------------------------------------------

bool LPdfJpegCodec::BeginEncode(int64_t inWidth, int64_t inHeight, int64_t inComponents) {
    Destroy();
    std::memset(&mCodec, 0, sizeof mCodec);
    InstallHandlers();
    mErrorText.clear();
    mIOText.clear();
    mInputEnded = false;
    mBufferIsReal = false;
    mDecoding = false;

    j_compress_ptr info = Compress();
    info->err = &mErrorManager;
    info->client_data = this;
    if (!Protected([info] { jpeg_create_compress(info); }))
        return false;
    info->mem->max_memory_to_use = long(gMemoryLimit.load());
    info->image_width = JDIMENSION(inWidth);
    info->image_height = JDIMENSION(inHeight);
    info->input_components = int(inComponents);
    // Other counts, such as 2, become JCS_UNKNOWN, which libjpeg stores without color conversion.
    info->in_color_space = inComponents == 1   ? JCS_GRAYSCALE
                           : inComponents == 3 ? JCS_RGB
                           : inComponents == 4 ? JCS_CMYK
                                               : JCS_UNKNOWN;
    mDestination.init_destination = &InitDestination;
    mDestination.empty_output_buffer = &EmptyOutput;
    mDestination.term_destination = &TermDestination;
    return Protected([this, info] {
        // The order matters: the defaults depend on in_color_space set above, and
        // jpeg_start_compress already calls the destination's init function.
        jpeg_set_defaults(info);
        jpeg_set_quality(info, 75, TRUE);
        info->dest = &mDestination;
        jpeg_start_compress(info, TRUE);
    });
}

bool LPdfJpegCodec::WriteRow(const uint8_t* inRow) {
    if (!Exists() || mDecoding)
        return false;
    j_compress_ptr info = Compress();
    // The cast only satisfies libjpeg's parameter type; the samples are read, not changed.
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(inRow)};
    return Protected([info, &rows] { jpeg_write_scanlines(info, rows, 1); });
}

// Worth testing before FinishEncode, because jpeg_finish_compress raises an error when rows are
// missing.
bool LPdfJpegCodec::AllRowsWritten() const {
    return mCodec.mCompress.next_scanline >= mCodec.mCompress.image_height;
}

bool LPdfJpegCodec::FinishEncode() {
    // With no encoding open there is nothing to finish, so a repeated call succeeds.
    if (!Exists() || mDecoding)
        return true;
    j_compress_ptr info = Compress();
    // Writes the remaining output through TermDestination, so a failed write can still show up
    // here.
    const bool ok = Protected([info] { jpeg_finish_compress(info); });
    Destroy();
    return ok;
}
