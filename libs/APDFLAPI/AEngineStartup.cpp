// Engine start per thread: the data-folder checks, the per-thread slot and
// the two process-wide locks (initialisation, working profiles).
#include "APDFLAPI/APDFLAPI_priv.h"

#include "Resource/Font/Common/PdfFontFolders.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include <fstream>
#include <memory>
#include <stdexcept>

namespace APDFLAPI {

namespace {

// Gives each thread its own engine, made by instance() on first use and kept in a thread-local
// slot. The engine's constructor holds this lock while it checks the data folders and sets up the
// PDF library, so threads starting together do that work one at a time. ForgetDataFolders takes
// the same lock to drop the folder result.
std::mutex& InitLock() {
    static std::mutex sLock;
    return sLock;
}

// The folder lists, built once per process from the first complete check.
struct DataFolders {
    bool built = false;
    UFileSpecCore font, cmap, unicode, plugins, profiles;
};
DataFolders& Folders() {
    static DataFolders sFolders;
    return sFolders;
}

// Call with InitLock held, since the shared record has no lock of its own. Results gather in a
// local copy and are published only when complete, so a throw leaves built false and the next
// engine checks again.
void CheckDataFolders() {
    DataFolders& folders = Folders();
    if (folders.built)
        return;
    DataFolders found;
    auto need = [](const char* inName, const char* inError) {
        UFileSpecCore folder = find_localised_resource(inName);
        if (!folder.is_valid() || !folder.is_directory())
            throw std::runtime_error(inError);
        return folder;
    };
    found.font = need("Font", "missing Font folder");
    found.cmap = need("CMap", "missing CMap folder");
    found.unicode = need("Unicode", "missing Unicode folder");
    UFileSpecCore resources = resources_folder();
    if (!resources.is_valid() || !resources.is_directory())
        throw std::runtime_error("missing Resources folder");
    found.plugins = resources;
    found.plugins.go_up();
    // Unlike the folders above, the profiles folder is optional: when absent, its path stays
    // default and nothing is thrown.
    UFileSpecCore profiles = resources;
    if (profiles.append("Color") && profiles.append("Profiles") && profiles.is_directory())
        found.profiles = profiles;
    found.built = true;
    folders = found;
}

// The per-thread slot: the engine is deleted when its thread ends.
thread_local std::unique_ptr<APDFLAPI_priv> tEngine;

} // namespace

APDFLAPI_priv::APDFLAPI_priv() {
    std::lock_guard<std::mutex> lock(InitLock());
    CheckDataFolders();
    // The PDF library's font folders and operator table, once per process.
    static std::once_flag sLibrary;
    // If the set-up throws, the flag stays unset and the next engine tries again.
    // ForgetDataFolders does not reset it.
    std::call_once(sLibrary, InitPdfLibrary);
    mInitialised = true;
}

APDFLAPI_priv::~APDFLAPI_priv() {
    mInitialised = false;
}

// An unknown key gives 0, which a caller cannot tell from an option set to 0.
int32_t APDFLAPI_priv::getOption(uint32_t inKey) const {
    if (inKey == FourCC("dth8"))
        return mDither;
    if (inKey == FourCC("kptc"))
        return mBlackPoint;
    return 0;
}

void APDFLAPI_priv::setOption(uint32_t inKey, int32_t inValue) {
    if (inKey == FourCC("dth8"))
        mDither = inValue;
    else if (inKey == FourCC("kptc"))
        mBlackPoint = inValue;
}

APDFLENGINE* APDFLENGINE::instance() {
    if (!tEngine)
        tEngine = std::make_unique<APDFLAPI_priv>(); // a throw leaves the slot empty
    return tEngine->initialised() ? tEngine.get() : nullptr;
}

// May itself create the engine, so it can throw the same missing-folder errors as instance().
APDFLAPI_priv* CurrentEngine() {
    return APDFLENGINE::instance() ? tEngine.get() : nullptr;
}

// Engines already made are untouched; the next one constructed repeats the folder checks.
void ForgetDataFolders() {
    std::lock_guard<std::mutex> lock(InitLock());
    Folders() = DataFolders();
}

// Recursive, so a thread already holding it can lock it again without deadlocking.
std::recursive_mutex& WorkingProfileLock() {
    static std::recursive_mutex sLock;
    return sLock;
}

// Every failure gives an empty string rather than an exception for a missing, empty or oversized
// file.
std::string ReadProfileFile(const UFileSpecCore& inFile) {
    if (!inFile.is_valid() || !inFile.is_file())
        return {};
    const uint64_t size = inFile.size();
    if (size == 0 || size > kMaxProfileFile)
        return {};
    std::ifstream in;
    inFile.open_ifstream(in, std::ios::binary);
    if (!in)
        return {};
    std::string bytes(size, '\0');
    in.read(bytes.data(), std::streamsize(size));
    // Trims to what was really read: if 3000 bytes were expected but only 2000 arrive, the result
    // holds 2000 without zero padding.
    bytes.resize(std::size_t(in.gcount()));
    return bytes;
}

WorkingProfilesScope::WorkingProfilesScope(const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                                           const UFileSpecCore& inGray)
    : mRGBFile(inRGB), mCMYKFile(inCMYK), mGrayFile(inGray), mRGB(ReadProfileFile(inRGB)),
      mCMYK(ReadProfileFile(inCMYK)), mGray(ReadProfileFile(inGray)) {}

} // namespace APDFLAPI
