// Byte-stream devices over the library's streams and storages, and the
// standard input and output streams that wrap them:
//   LPdfStream_source  reads (and seeks) an LPdfStream's decoded data from an
//                      origin that counts as position 0;
//   LPdfStream_sink    writes into an LPdfStream;
//   FMStorage_source   reads (and seeks) the bytes of a storage.
// PdfDeviceStreamBuf<D> buffers a device for std::istream / std::ostream;
// LPdfStreamIStream, LPdfStreamOStream and FMStorageIStream are the ready
// streams.
#pragma once

#include <array>
#include <cstdint>
#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>

class LPdfStream;
class FMStorage;

class LPdfStream_source {
  public:
    static constexpr bool kReadable = true;
    static constexpr bool kWritable = false;

    explicit LPdfStream_source(LPdfStream& inStream, int64_t inOrigin = 0)
        : mStream(&inStream), mOrigin(inOrigin) {}
    // Bytes read, or -1 at the end of the data.
    std::streamsize read(char* outBuffer, std::streamsize inCount);
    // New position (relative to the origin), or -1 when positioning failed.
    std::streamoff seek(std::streamoff inOffset, std::ios_base::seekdir inDirection);

  private:
    LPdfStream* mStream;
    int64_t mOrigin;
};

class LPdfStream_sink {
  public:
    static constexpr bool kReadable = false;
    static constexpr bool kWritable = true;

    explicit LPdfStream_sink(LPdfStream& inStream) : mStream(&inStream) {}
    // Bytes written.
    std::streamsize write(const char* inBuffer, std::streamsize inCount);

  private:
    LPdfStream* mStream;
};

class FMStorage_source {
  public:
    static constexpr bool kReadable = true;
    static constexpr bool kWritable = false;

    explicit FMStorage_source(FMStorage& inStorage) : mStorage(&inStorage) {}
    // Bytes read, or -1 at or past the end.
    std::streamsize read(char* outBuffer, std::streamsize inCount);
    // Clamped into [0, size]; answers the new position.
    std::streamoff seek(std::streamoff inOffset, std::ios_base::seekdir inDirection);
    int64_t GetPosition() const { return mPosition; }

  private:
    FMStorage* mStorage;
    int64_t mPosition = 0;
};

// A buffered std::streambuf over a device.
template <class D> class PdfDeviceStreamBuf : public std::streambuf {
  public:
    static constexpr std::size_t kBufferSize = 16384;

    explicit PdfDeviceStreamBuf(const D& inDevice) : mDevice(inDevice) {
        if constexpr (D::kWritable)
            setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
    }
    ~PdfDeviceStreamBuf() override {
        if constexpr (D::kWritable)
            Flush();
    }
    D& GetDevice() { return mDevice; }

  protected:
    int_type underflow() override {
        if constexpr (D::kReadable) {
            if (gptr() < egptr())
                return traits_type::to_int_type(*gptr());
            const std::streamsize got =
                mDevice.read(mBuffer.data(), std::streamsize(mBuffer.size()));
            if (got <= 0)
                return traits_type::eof();
            setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
            return traits_type::to_int_type(*gptr());
        } else {
            return traits_type::eof();
        }
    }

    int_type overflow(int_type inChar) override {
        if constexpr (D::kWritable) {
            if (!Flush())
                return traits_type::eof();
            if (!traits_type::eq_int_type(inChar, traits_type::eof())) {
                *pptr() = traits_type::to_char_type(inChar);
                pbump(1);
            }
            return traits_type::not_eof(inChar);
        } else {
            return traits_type::eof();
        }
    }

    int sync() override {
        if constexpr (D::kWritable)
            return Flush() ? 0 : -1;
        return 0;
    }

    pos_type seekoff(off_type inOffset, std::ios_base::seekdir inDirection,
                     std::ios_base::openmode /*inWhich*/) override {
        if constexpr (D::kReadable) {
            const off_type buffered = off_type(egptr() - gptr());
            std::streamoff result;
            if (inDirection == std::ios_base::cur) {
                const std::streamoff here = mDevice.seek(0, std::ios_base::cur);
                if (here < 0)
                    return pos_type(off_type(-1));
                if (inOffset == 0)
                    return pos_type(here - buffered);
                result = mDevice.seek(here - buffered + inOffset, std::ios_base::beg);
            } else {
                result = mDevice.seek(inOffset, inDirection);
            }
            setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
            return pos_type(off_type(result));
        } else {
            return pos_type(off_type(-1));
        }
    }

    pos_type seekpos(pos_type inPosition, std::ios_base::openmode inWhich) override {
        return seekoff(off_type(inPosition), std::ios_base::beg, inWhich);
    }

  private:
    bool Flush() {
        if constexpr (D::kWritable) {
            const std::streamsize count = pptr() - pbase();
            if (count > 0 && mDevice.write(pbase(), count) != count) {
                setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
                return false;
            }
            setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
        }
        return true;
    }

    D mDevice;
    std::array<char, kBufferSize> mBuffer{};
};

// Input stream over a stream's decoded data.
class LPdfStreamIStream : public std::istream {
  public:
    explicit LPdfStreamIStream(LPdfStream& inStream, int64_t inOrigin = 0)
        : std::istream(nullptr), mBuffer(LPdfStream_source(inStream, inOrigin)) {
        rdbuf(&mBuffer);
    }

  private:
    PdfDeviceStreamBuf<LPdfStream_source> mBuffer;
};

// Output stream into a stream (flushed when destroyed).
class LPdfStreamOStream : public std::ostream {
  public:
    explicit LPdfStreamOStream(LPdfStream& inStream)
        : std::ostream(nullptr), mBuffer(LPdfStream_sink(inStream)) {
        rdbuf(&mBuffer);
    }
    ~LPdfStreamOStream() override { flush(); }

  private:
    PdfDeviceStreamBuf<LPdfStream_sink> mBuffer;
};

// Input stream over a storage's bytes.
class FMStorageIStream : public std::istream {
  public:
    explicit FMStorageIStream(FMStorage& inStorage)
        : std::istream(nullptr), mBuffer(FMStorage_source(inStorage)) {
        rdbuf(&mBuffer);
    }

  private:
    PdfDeviceStreamBuf<FMStorage_source> mBuffer;
};
