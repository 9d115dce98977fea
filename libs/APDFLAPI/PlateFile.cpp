#include "APDFLAPI/PlateFile.h"

#include "APDFLAPI/RasterReader.h"

#include <fcntl.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The pixel loops are simple enough to vectorise; the default cost model of
// -O2 leaves them byte by byte.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace APDFLAPI {

namespace {

constexpr const char* kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};
constexpr uint16_t kChannelNames = 0x03EE;
constexpr uint16_t kModeCMYK = 4;

// Big-endian reads that stop at the end of the data.
class Cursor {
  public:
    explicit Cursor(std::string_view inBytes) : mBytes(inBytes) {}
    bool take(std::size_t inCount, std::string_view& outPart) {
        if (inCount > mBytes.size() - mAt)
            return false;
        outPart = mBytes.substr(mAt, inCount);
        mAt += inCount;
        return true;
    }
    bool skip(uint64_t inCount) {
        if (inCount > mBytes.size() - mAt)
            return false;
        mAt += std::size_t(inCount);
        return true;
    }
    template <class T> bool read(T& outValue) {
        std::string_view part;
        if (!take(sizeof(T), part))
            return false;
        uint64_t value = 0;
        for (char c : part)
            value = (value << 8) | uint8_t(c);
        outValue = T(value);
        return true;
    }
    std::size_t at() const { return mAt; }
    std::size_t left() const { return mBytes.size() - mAt; }

  private:
    std::string_view mBytes;
    std::size_t mAt = 0;
};

// The names of the spot channels from the image resources; false when the
// resource is damaged or does not name every spot channel.
bool SpotNames(std::string_view inResources, int inSpots, std::vector<std::string>& outNames,
               std::string& outError) {
    Cursor cursor(inResources);
    bool found = false;
    while (cursor.left() > 0) {
        std::string_view signature, data;
        uint16_t id = 0;
        uint8_t nameLength = 0;
        uint32_t size = 0;
        // Signature, id, a Pascal name padded to an even length, the size
        // and the data padded to an even length.
        if (!cursor.take(4, signature) || signature != "8BIM" || !cursor.read(id) ||
            !cursor.read(nameLength) || !cursor.skip(nameLength + (nameLength % 2 == 0 ? 1 : 0)) ||
            !cursor.read(size) || !cursor.take(size, data) || !cursor.skip(size % 2)) {
            outError = "damaged image resources in the plate file";
            return false;
        }
        if (id != kChannelNames)
            continue;
        found = true;
        outNames.clear();
        Cursor names(data);
        for (int i = 0; i < inSpots; ++i) {
            uint8_t length = 0;
            std::string_view name;
            if (!names.read(length) || !names.take(length, name)) {
                outError = "the plate file names fewer colourants than it has channels";
                return false;
            }
            outNames.emplace_back(name);
        }
        // What follows the names is at most one byte of padding.
        std::string_view rest;
        if (names.left() > 1 || (names.left() == 1 && names.take(1, rest) && rest[0] != 0)) {
            outError = "the plate file's colourant names do not match its channels";
            return false;
        }
    }
    if (!found && inSpots > 0) {
        outError = "the plate file does not name its spot colourants";
        return false;
    }
    return true;
}

// Linux 5.14 and later: the kernel maps all pages of a range in one go, far
// cheaper than a fault per page on first touch (in a virtual machine a page
// fault costs about 20 microseconds, a plate of an A4 page at 144 dpi has
// 500 pages). Older kernels refuse, and the pages fault in as they are
// touched.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
void Prefault(const void* inAddress, std::size_t inSize, int inAdvice) {
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(inAddress) + page - 1) & ~(page - 1);
    const uintptr_t last = (uintptr_t(inAddress) + inSize) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, inAdvice);
}

// The renderer shows ink as darkness: 255 is no ink. Eight bytes at a time.
bool Inked(const uint8_t* inPixels, std::size_t inCount) {
    std::size_t at = 0;
    for (; at + 8 <= inCount; at += 8) {
        uint64_t word;
        std::memcpy(&word, inPixels + at, 8);
        if (word != ~uint64_t(0))
            return true;
    }
    for (; at < inCount; ++at)
        if (inPixels[at] != 255)
            return true;
    return false;
}

// 255 - v for every byte: 0 becomes no ink.
void Invert(uint8_t* ioPixels, std::size_t inCount) {
    for (std::size_t at = 0; at < inCount; ++at)
        ioPixels[at] = uint8_t(~ioPixels[at]);
}

// Plate storage handed back when a plate goes, for the next page's plates:
// memory this process has written before costs nothing to touch again,
// while fresh memory costs a fault per page of it (far dearer in a virtual
// machine than the copy itself). Bounded in count and bytes; what does not
// fit is freed.
class PlateStore {
  public:
    static PlateStore& Instance() {
        // Never destroyed: plates may outlive static destruction.
        static PlateStore* sStore = new PlateStore();
        return *sStore;
    }
    // Storage with room for inSize bytes, or none.
    std::vector<uint8_t> Take(std::size_t inSize) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (std::size_t i = 0; i < mFree.size(); ++i)
            if (mFree[i].capacity() >= inSize) {
                std::vector<uint8_t> found = std::move(mFree[i]);
                mFree.erase(mFree.begin() + std::ptrdiff_t(i));
                mBytes -= found.capacity();
                return found;
            }
        return {};
    }
    // Keeps the storage; past the bounds the smallest held goes.
    void Give(std::vector<uint8_t>&& ioPixels) {
        if (ioPixels.capacity() == 0)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        mBytes += ioPixels.capacity();
        mFree.push_back(std::move(ioPixels));
        while (mFree.size() > kMaxPlates || mBytes > kMaxBytes) {
            auto smallest =
                std::min_element(mFree.begin(), mFree.end(), [](const auto& inA, const auto& inB) {
                    return inA.capacity() < inB.capacity();
                });
            mBytes -= smallest->capacity();
            mFree.erase(smallest);
        }
    }

  private:
    // The plates of two pages of a few colourants at 144 dpi.
    static constexpr std::size_t kMaxPlates = 16;
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    std::mutex mMutex;
    std::vector<std::vector<uint8_t>> mFree;
    std::size_t mBytes = 0;
};

// A plate whose storage goes back to the store when the last holder lets go.
std::shared_ptr<Image> StoredPlate(std::vector<uint8_t>&& ioPixels) {
    std::shared_ptr<Image> image(new Image(), [](Image* inImage) {
        PlateStore::Instance().Give(std::move(inImage->pixels));
        delete inImage;
    });
    image->pixels = std::move(ioPixels);
    return image;
}

class MappedFile {
  public:
    explicit MappedFile(const std::string& inPath) {
        const int fd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info;
        if (::fstat(fd, &info) == 0 && info.st_size > 0) {
            void* address =
                ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (address != MAP_FAILED) {
                mAddress = address;
                mSize = std::size_t(info.st_size);
                // The mapping may land where an ended thread's stack was;
                // AddressSanitizer still marks that range with the old
                // frames' guards, which would fail every read of the plate
                // file. A fresh mapping is all readable. (No code otherwise.)
                ASAN_UNPOISON_MEMORY_REGION(mAddress, mSize);
                Prefault(mAddress, mSize, MADV_POPULATE_READ);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (mAddress)
            ::munmap(mAddress, mSize);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool valid() const { return mAddress != nullptr; }
    std::string_view bytes() const { return {static_cast<const char*>(mAddress), mSize}; }

  private:
    void* mAddress = nullptr;
    std::size_t mSize = 0;
};

} // namespace

bool ReadPlates(std::string_view inBytes, Separations& outPlates, std::string& outError) {
    Cursor cursor(inBytes);
    std::string_view signature, reserved, resources;
    uint16_t version = 0, channels = 0, depth = 0, mode = 0, compression = 0;
    uint32_t rows = 0, columns = 0, modeData = 0, resourceSize = 0, layerSize = 0;
    if (!cursor.take(4, signature) || signature != "8BPS" || !cursor.read(version) ||
        version != 1 || !cursor.take(6, reserved) || !cursor.read(channels) || !cursor.read(rows) ||
        !cursor.read(columns) || !cursor.read(depth) || !cursor.read(mode)) {
        outError = "not a plate file";
        return false;
    }
    if (depth != 8 || mode != kModeCMYK || channels < 4 || channels > 4 + kMaxSpotChannels ||
        rows == 0 || columns == 0 || uint64_t(rows) * columns * 4 > kMaxRasterBytes) {
        outError = "unexpected layout of the plate file";
        return false;
    }
    if (!cursor.read(modeData) || !cursor.skip(modeData) || !cursor.read(resourceSize) ||
        !cursor.take(resourceSize, resources) || !cursor.read(layerSize) ||
        !cursor.skip(layerSize) || !cursor.read(compression)) {
        outError = "damaged plate file";
        return false;
    }
    const uint64_t plane = uint64_t(rows) * columns;
    if (compression != 0 || plane * channels > cursor.left()) {
        outError =
            compression != 0 ? "compressed plate file" : "plate file shorter than its plates";
        return false;
    }
    std::vector<std::string> spots;
    if (!SpotNames(resources, channels - 4, spots, outError))
        return false;

    Separations plates;
    const char* data = inBytes.data() + cursor.at();
    for (int c = 0; c < channels; ++c) {
        const auto* source = reinterpret_cast<const uint8_t*>(data + plane * c);
        if (!Inked(source, std::size_t(plane)))
            continue;
        const std::string name = c < 4 ? std::string(kProcessNames[c]) : spots[c - 4];
        // The renderer keeps a channel for every spot colourant the page's
        // resources name, and names it once the page paints with it; one
        // never named holds only what registration colour ("All") put on
        // every plate.
        if (name.empty())
            continue;
        std::vector<uint8_t> pixels = PlateStore::Instance().Take(std::size_t(plane));
        if (pixels.capacity() < plane) {
            pixels.reserve(std::size_t(plane));
            Prefault(pixels.data(), std::size_t(plane), MADV_POPULATE_WRITE);
        }
        // Copied as it is (no zero fill first), then turned over in place.
        pixels.assign(source, source + plane);
        Invert(pixels.data(), std::size_t(plane));
        std::shared_ptr<Image> image = StoredPlate(std::move(pixels));
        image->width = int32_t(columns);
        image->height = int32_t(rows);
        image->channels = 1;
        image->stride = int64_t(columns);
        plates[ustring(name.c_str(), name.size())] = std::move(image);
    }
    for (auto& [name, plate] : plates)
        outPlates[name] = std::move(plate);
    return true;
}

bool ReadPlateFile(const UFileSpecCore& inFile, Separations& outPlates, std::string& outError) {
    MappedFile file(inFile.native_path());
    if (!file.valid()) {
        outError = "renderer wrote no plates";
        return false;
    }
    return ReadPlates(file.bytes(), outPlates, outError);
}

} // namespace APDFLAPI
