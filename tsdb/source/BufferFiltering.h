// A pull pipeline of byte stages: each stage asks its upstream stage for
// bytes. Used to decode the shared database file into the working copy and
// to encode the working copy back, in blocks, never holding a file whole.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

namespace BufferFiltering {

class Source {
  public:
    virtual ~Source() = default;
    // Places up to size bytes; the count placed, or -1 at the end of data.
    // Damaged input raises TSDBException.
    virtual int64_t read(unsigned char* buffer, int64_t size) = 0;
};

class Filter : public Source {
  public:
    explicit Filter(std::unique_ptr<Source> source = nullptr) : m_source(std::move(source)) {}
    void setSource(std::unique_ptr<Source> source) { m_source = std::move(source); }

  protected:
    std::unique_ptr<Source> m_source;
};

// Reads a stream it does not own.
class IStreamSource : public Source {
  public:
    explicit IStreamSource(std::istream& stream) : m_stream(stream) {}
    int64_t read(unsigned char* buffer, int64_t size) override;

  private:
    std::istream& m_stream;
};

// One zlib stream (zlib wrapper, level 9) of everything upstream.
class ZLibCompressorFilter : public Filter {
  public:
    using Filter::Filter;
    ~ZLibCompressorFilter() override;
    int64_t read(unsigned char* buffer, int64_t size) override;

  private:
    std::vector<unsigned char> m_input = std::vector<unsigned char>(131072);
    z_stream m_zlib{};
    bool m_initialised = false;
    bool m_finished = false;
    bool m_inputEnded = false;
};

// Inflates one zlib stream. Damaged data, and data that ends before the
// stream does, raise TSDBException: a copy is never silently shortened.
class ZLibDecompressorFilter : public Filter {
  public:
    using Filter::Filter;
    ~ZLibDecompressorFilter() override;
    int64_t read(unsigned char* buffer, int64_t size) override;

  private:
    std::vector<unsigned char> m_input = std::vector<unsigned char>(131072);
    z_stream m_zlib{};
    bool m_initialised = false;
    bool m_finished = false;
};

// XORs each byte with the key byte at (running position modulo 32).
class DecryptEncryptFilter : public Filter {
  public:
    DecryptEncryptFilter(std::unique_ptr<Source> source, const unsigned char (&key)[32]);
    int64_t read(unsigned char* buffer, int64_t size) override;

  private:
    unsigned char m_key[32];
    uint64_t m_position = 0;
};

} // namespace BufferFiltering
