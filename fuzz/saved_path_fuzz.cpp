// Feeds arbitrary bytes to the reader of the saved path form, with and
// without a base, then works the path arithmetic on what it read.
#include "utils/file/UFileSpecCore.h"
#include "utils/string/TextHelpers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// An absolute path without empty, "." or ".." parts: its form relative to a
// base reads back to the same text.
bool is_plain(const ustring& path) {
    if (path.empty() || path[0] != '/')
        return false;
    if (path.size() == 1)
        return true;
    for (const ustring& part : ustring::split(path.substr(1), '/'))
        if (part == "." || part == "..")
            return false;
    return path.find("//") == ustring::npos && path[path.size() - 1] != '/';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const UFileSpecCore base("/fuzz/base/folder");
    for (const UFileSpecCore* b : {static_cast<const UFileSpecCore*>(nullptr), &base}) {
        UFileSpecCore spec;
        if (!spec.set_from_saved(data, size, b))
            continue;
        // A path read from a saved form writes a form that reads back.
        ByteBuffer saved;
        if ((b == nullptr || is_plain(spec.path_ref())) && spec.to_saved(saved, b)) {
            UFileSpecCore back;
            if (!back.set_from_saved(saved, b) || !back.equals(spec))
                std::abort();
        }
        spec.name(false);
        spec.extension();
        spec.native_path();
        UFileSpecCore up = spec;
        while (up.go_up()) {
        }
        UFileSpecCore appended = base;
        appended.append(spec.path());
        spec.set_extension("pdf");
    }
    return 0;
}
