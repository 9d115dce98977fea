/*
 * Compresses an RGB view to JPEG bytes in memory through libjpeg. EncodeJpeg checks the size,
 * creates a WriterState and passes it to encode, which makes the library calls. The library
 * reaches that state again through client_data: its destination callbacks collect output in a
 * staging array and append it to a growing buffer, and its error callback stores a message and
 * jumps back into encode. A false result from encode becomes an exception in EncodeJpeg, outside
 * the code that is jumped over.
 */
#include "Output/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr size_t kStagingBytes = 32768;

// Everything one encoding needs, on the caller's stack; the libjpeg calls
// run in a function of plain locals, so a long jump out of the library skips
// no destructor.
struct WriterState {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    // Set only after the create call returns, so the destructor never destroys a compressor that
    // was not set up.
    bool created = false;
    bool rowRejected = false;
    JOCTET staging[kStagingBytes];
    std::unique_ptr<uint8_t[]> out;
    size_t length = 0;
    size_t capacity = 0;
    std::vector<JSAMPLE> row;

    ~WriterState() {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

WriterState& stateOf(j_compress_ptr cinfo) {
    return *static_cast<WriterState*>(cinfo->client_data);
}

// Instead of ending the process: keep the message and jump back to the
// encoding function, which reports it as an exception.
[[noreturn]] void errorExit(j_common_ptr cinfo) {
    WriterState& state = *static_cast<WriterState*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, state.message);
    std::longjmp(state.jump, 1);
}

void outputMessage(j_common_ptr) {
    // Warnings are not printed; the encoder goes on.
}

// Appends n bytes, growing the buffer to the larger of what is needed and
// twice its capacity. False when memory runs out.
bool append(WriterState& state, const JOCTET* bytes, size_t n) {
    if (state.length + n > state.capacity) {
        size_t capacity = std::max(state.length + n, 2 * state.capacity);
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
        if (!grown)
            return false;
        if (state.length > 0)
            std::memcpy(grown.get(), state.out.get(), state.length);
        state.out = std::move(grown);
        state.capacity = capacity;
    }
    std::memcpy(state.out.get() + state.length, bytes, n);
    state.length += n;
    return true;
}

// Call this only once append has returned: the jump skips destructors in the frames it leaves. It
// lands in encode like a library error.
void failOutOfMemory(WriterState& state) {
    std::snprintf(state.message, sizeof state.message, "out of memory for the JPEG output");
    std::longjmp(state.jump, 1);
}

void initDestination(j_compress_ptr cinfo) {
    WriterState& state = stateOf(cinfo);
    state.out.reset();
    state.length = 0;
    state.capacity = 0;
    cinfo->dest->next_output_byte = state.staging;
    cinfo->dest->free_in_buffer = kStagingBytes;
}

// The library calls this when staging is full. The whole array must be taken, whatever
// free_in_buffer says at that moment, and both fields reset before compression goes on.
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    WriterState& state = stateOf(cinfo);
    if (!append(state, state.staging, kStagingBytes))
        failOutOfMemory(state);
    cinfo->dest->next_output_byte = state.staging;
    cinfo->dest->free_in_buffer = kStagingBytes;
    return TRUE;
}

// Runs from jpeg_finish_compress and saves the part-filled last block: with 32000 bytes still
// free, 768 are appended.
void termDestination(j_compress_ptr cinfo) {
    WriterState& state = stateOf(cinfo);
    if (!append(state, state.staging, kStagingBytes - cinfo->dest->free_in_buffer))
        failOutOfMemory(state);
}

// The libjpeg calls; false when the library failed (message in the state).
bool encode(WriterState& state, const boost::gil::rgb8c_view_t& view, int quality) {
    // Returns 0 on the direct call and 1 after a long jump, so any later library error ends here.
    // It must come before the first library call that can fail.
    if (setjmp(state.jump) != 0)
        return false;
    state.cinfo.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = errorExit;
    state.errors.output_message = outputMessage;
    // Needed before the create call, because errorExit reads it if that call fails.
    state.cinfo.client_data = &state;
    // The interface version of the library the program links (6.2).
    jpeg_CreateCompress(&state.cinfo, JPEG_LIB_VERSION, sizeof(state.cinfo));
    state.created = true;
    state.cinfo.client_data = &state;
    state.destination.init_destination = initDestination;
    state.destination.empty_output_buffer = emptyOutputBuffer;
    state.destination.term_destination = termDestination;
    state.cinfo.dest = &state.destination;

    const JDIMENSION width = static_cast<JDIMENSION>(view.width());
    const JDIMENSION height = static_cast<JDIMENSION>(view.height());
    state.cinfo.image_width = width;
    state.cinfo.image_height = height;
    state.cinfo.input_components = 3;
    state.cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality then replaces the
    // default quantization tables.
    jpeg_set_defaults(&state.cinfo);
    jpeg_set_quality(&state.cinfo, quality, TRUE);
    jpeg_start_compress(&state.cinfo, TRUE);
    JSAMPROW rows[1] = {state.row.data()};
    for (JDIMENSION y = 0; y < height; ++y) {
        const auto* pixel = &view(0, static_cast<std::ptrdiff_t>(y));
        // Copying gives the library the writable row pointer it asks for and leaves the view
        // const. Taking the address per row also respects a view whose rows are padded or stored
        // apart.
        std::memcpy(state.row.data(), reinterpret_cast<const uint8_t*>(pixel), size_t(width) * 3);
        if (jpeg_write_scanlines(&state.cinfo, rows, 1) != 1) {
            // No library error was raised here, so message is empty; the flag lets EncodeJpeg pick
            // the other exception.
            state.rowRejected = true;
            return false;
        }
    }
    jpeg_finish_compress(&state.cinfo);
    return true;
}

} // namespace

std::unique_ptr<uint8_t[]> EncodeJpeg(const boost::gil::rgb8c_view_t& view, int quality,
                                      uint64_t& outLength) {
    if (view.width() <= 0 || view.height() <= 0 || view.width() > kMaxJpegSide ||
        view.height() > kMaxJpegSide)
        throw std::invalid_argument("jpeg_writer: image of " + std::to_string(view.width()) +
                                    " by " + std::to_string(view.height()) +
                                    " pixels cannot be encoded");
    // Out-of-range qualities are accepted: -5 becomes 0 and 250 becomes 100.
    quality = std::clamp(quality, 0, 100);
    // Owned outside encode, the state survives the long jump, and its destructor frees the
    // compressor and buffers on return and on throw alike.
    auto state = std::make_unique<WriterState>();
    state->row.resize(size_t(view.width()) * 3);
    if (!encode(*state, view, quality)) {
        if (state->rowRejected)
            throw std::ios_base::failure("jpeg_writer::apply(): fail to write file");
        throw std::runtime_error(std::string("jpeg_writer: ") + state->message);
    }
    // Written only on success; after an exception the caller's value is unchanged.
    outLength = state->length;
    return std::move(state->out);
}

uint8_t* JpegWriter(const boost::gil::rgb8c_view_t& view, int quality, uint64_t& outLength) {
    return EncodeJpeg(view, quality, outLength).release();
}
