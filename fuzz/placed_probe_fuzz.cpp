// The header probes of placed graphics and the EXIF reader over arbitrary
// bytes; the first byte chooses the reader. Every probe finishes, and what
// it sets is two sizes and two resolutions.
#include "plugins/FillPluginReport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Aborts when a probe reports a size or resolution field holding other than two values. A field
// for which value_count returns false passes, so a probe may give up without setting either.
void checkItem(const umessage& item) {
    std::uint64_t count = 0;
    if (item.value_count("originalSize", count) && count != 2)
        std::abort();
    if (item.value_count("originalRes", count) && count != 2)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The remainder picks the case: 9 % 6 is 3, the SCT probe, and 5 falls to default, the TIFF
    // probe.
    const int reader = data[0] % 6;
    ++data;
    --size;
    umessage item;
    switch (reader) {
    case 0: {
        // The EXIF record has no size rule here, so this case returns without reaching checkItem.
        umessage exif;
        FillPluginReport::readExifSegment(data, size, exif);
        return 0;
    }
    case 1:
    case 2:
    case 3: {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        if (reader == 1)
            FillPluginReport::probeBmp(in, item);
        else if (reader == 2)
            FillPluginReport::probePsd(in, item);
        else
            FillPluginReport::probeSct(in, item);
        break;
    }
    case 4: {
        if (size == 0)
            return 0;
        // Opening for reading only justifies the const_cast: the fuzzer's input must not be
        // modified.
        std::FILE* file = ::fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file)
            return 0;
        FillPluginReport::probeJpeg(file, item);
        std::fclose(file);
        break;
    }
    default: {
        const int fd = ::memfd_create("tiff", MFD_CLOEXEC);
        if (fd < 0)
            return 0;
        // Writing leaves the offset at the end, so it is rewound before the probe reads. Until
        // probeTiff takes the descriptor over, failures must close it here.
        if (::write(fd, data, size) != static_cast<ssize_t>(size) ||
            ::lseek(fd, 0, SEEK_SET) != 0) {
            ::close(fd);
            return 0;
        }
        FillPluginReport::probeTiff(fd, "fuzz.tif", item); // closes fd
        break;
    }
    }
    checkItem(item);
    // Deletes the file named by iccPath, so that repeated runs don't pile up profiles.
    const ustring profile = item.string_value("iccPath");
    if (!profile.empty())
        ::unlink(profile.str().c_str());
    return 0;
}
