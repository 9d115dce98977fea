// LPdfCMapManager: the per-document CMap cache, and the CMap folder.
#include "Resource/Font/CMap/LPdfCMapManager.h"

#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfTokenizer.h"
#include "Resource/Font/CMap/LPdfCMap.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The folder is a function-local static, built at first use, so SetCMapFolder works even while
// other static objects are still being set up. All managers in the process share it.
UFileSpecCore& CMapFolder() {
    static UFileSpecCore folder;
    return folder;
}

// The name as it can be shown: bytes outside printable ASCII as "#xx".
std::string Printable(const std::string& inName) {
    // Only the first 128 bytes are shown, up to 384 characters once escaped. "#" is escaped as
    // well, to keep the output unambiguous: "A B#" becomes "A#20B#23".
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : inName.substr(0, 128)) {
        // Made unsigned first: with a signed char, bytes from 0x80 up would be negative and give a
        // wrong index into kHex.
        const auto b = uint8_t(c);
        if (b < 0x21 || b > 0x7E || b == '#') {
            out += '#';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// This can return instead of throwing when throwing is refused, so callers must still leave by
// their failure path after it.
void Refuse(const char* inFormat, const std::string& inName) {
    UPdfDebugging::ThrowFmtMsgWithCode(kPdfErrParam,
                                       ustring(inFormat).arg(ustring(Printable(inName).c_str())));
}

// Whether the file is a regular file whose folder is the CMap folder itself
// (after following links), so that no name reaches beyond the folder.
bool IsFileInFolder(const UFileSpecCore& inFolder, const UFileSpecCore& inFile) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(inFile.native_path());
    if (!fs::is_regular_file(file, error))
        return false;
    // Both sides are made canonical, so a CMap folder that is itself a link still matches. A link
    // inside it to a file elsewhere fails, because its real parent differs, and so does one to a
    // file in a subfolder.
    const fs::path folder = fs::canonical(fs::path(inFolder.native_path()), error);
    if (error)
        return false;
    const fs::path real = fs::canonical(file, error);
    return !error && real.parent_path() == folder;
}

// Whether the path (links followed) reaches anything but a folder: a named
// pipe or a device there is refused by name, not passed over as missing.
bool ReachesNonFolder(const UFileSpecCore& inPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(inPath.native_path()), error);
    return !error && fs::exists(status) && !fs::is_directory(status);
}

} // namespace

void SetCMapFolder(const UFileSpecCore& inFolder) {
    CMapFolder() = inFolder;
}

const UFileSpecCore& GetCMapFolder() {
    return CMapFolder();
}

bool IsSafeCMapName(const ustring& inName) {
    // Built with the explicit size so that an embedded NUL stays in the string and is found below.
    // A name such as "a..b" is rejected too; "." passes here but later resolves to the folder and
    // counts as not found.
    const std::string name(inName.c_str(), inName.size());
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find("..") == std::string::npos;
}

LPdfCMapManager::LPdfCMapManager(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

LPdfCMapManager::~LPdfCMapManager() = default;

void LPdfCMapManager::Clear() {
    mCMaps.clear();
    ClearEmbedded();
}

void LPdfCMapManager::ClearEmbedded() {
    mEmbedded.clear();
}

std::shared_ptr<LPdfCMap>
LPdfCMapManager::FetchEmbeddedCMap(const TPdfElement<LPdfDict>& inStream) {
    const LPdfElement* element = inStream.GetElementPtr();
    const SPdfObjRef ref = element != nullptr ? element->GetObjectRef() : SPdfObjRef();
    // A stream without a valid object reference has no key, so it is read again on each call.
    if (ref.IsValid()) {
        if (const auto found = mEmbedded.find(ref);
            found != mEmbedded.end() && found->second.element == element)
            return found->second.cmap;
    }
    // Reading may come back into this manager for used CMaps. The counter only grows, so an
    // unchanged value afterwards means that no step was refused at any depth.
    const int64_t refusedBefore = mRefusedSteps;
    auto cmap = std::make_shared<LPdfCMap>(this, inStream);
    ++mEmbeddedReadTotal;
    if (ref.IsValid() && mRefusedSteps == refusedBefore)
        mEmbedded[ref] = EmbeddedEntry{element, cmap};
    return cmap;
}

bool LPdfCMapManager::CreateCMap(const StPdfElement& inEncoding,
                                 std::shared_ptr<LPdfCMap>& outCMap) {
    if (inEncoding.IsEmpty())
        return false;
    if (inEncoding.isStream()) {
        outCMap = FetchEmbeddedCMap(inEncoding.getStream());
        return true;
    }
    return FetchCMap(inEncoding.getNameString(), outCMap);
}

bool LPdfCMapManager::FetchCMap(const ustring& inName, std::shared_ptr<LPdfCMap>& outCMap) {
    if (auto it = mCMaps.find(inName); it != mCMaps.end()) {
        outCMap = it->second;
        return true;
    }
    // A local pointer leaves outCMap untouched if loading fails or throws. The cache entry is
    // added only after the read, so a CMap that uses itself misses the cache and reaches the chain
    // check.
    std::shared_ptr<LPdfCMap> cmap;
    if (!LoadPredefinedCMap(inName, cmap))
        return false;
    mCMaps[inName] = cmap;
    outCMap = cmap;
    return true;
}

bool LPdfCMapManager::LoadPredefinedCMap(const ustring& inName,
                                         std::shared_ptr<LPdfCMap>& outCMap) {
    const std::string name(inName.c_str(), inName.size());
    if (!IsSafeCMapName(inName)) {
        Refuse("Invalid CMap name (%1)", name);
        return false;
    }
    const UFileSpecCore& folder = GetCMapFolder();
    if (!folder.is_valid())
        return false;
    UFileSpecCore path = folder;
    // A missing file or a folder is simply not found; anything else that exists must pass the
    // stricter check below or is refused with an error.
    if (!path.append(inName) || !ReachesNonFolder(path))
        return false;
    if (!IsFileInFolder(folder, path)) {
        Refuse("Invalid CMap name (%1)", name);
        return false;
    }
    // Must stay in scope until ReadCMapStream returns, since that call may load further CMaps. The
    // null key marks an entry identified by name.
    StChainStep step(this, nullptr, inName);
    if (!step.IsAllowed())
        return false;
    auto cmap = std::make_shared<LPdfCMap>(inName);
    outCMap = cmap;
    std::ifstream in;
    path.open_ifstream(in, std::ios::in | std::ios::binary);
    LPdfTokenizer tokenizer(in);
    cmap->ReadCMapStream(this, tokenizer, true);
    return true;
}

LPdfCMapManager::StChainStep::StChainStep(LPdfCMapManager* inManager, const void* inKey,
                                          const ustring& inName)
    : mManager(inManager) {
    if (mManager == nullptr)
        return;
    // Streams are stored with their address and an empty text, predefined CMaps with null and
    // their name, so a stream never matches a predefined CMap of the same name.
    const std::string name = inKey ? std::string() : std::string(inName.c_str(), inName.size());
    for (const auto& [key, text] : mManager->mChain) {
        if (key == inKey && text == name) {
            ++mManager->mRefusedSteps;
            Refuse("CMap used by itself (%1)", std::string(inName.c_str(), inName.size()));
            return;
        }
    }
    // Checked before adding: with 16 CMaps already being read, the seventeenth is refused.
    if (mManager->mChain.size() >= kMaxCMapChain) {
        ++mManager->mRefusedSteps;
        Refuse("Chain of used CMaps too long (%1)", std::string(inName.c_str(), inName.size()));
        return;
    }
    mManager->mChain.emplace_back(inKey, name);
    mPushed = true;
}

LPdfCMapManager::StChainStep::~StChainStep() {
    // A refused step added nothing, so popping then would remove the entry of an outer CMap still
    // being read.
    if (mPushed)
        mManager->mChain.pop_back();
}
