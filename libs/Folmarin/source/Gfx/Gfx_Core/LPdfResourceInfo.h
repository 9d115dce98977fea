// A resource census of one document: for every form XObject, image XObject,
// shading, tiling pattern and shading pattern that the pages' resource
// dictionaries reach, one record of the colour environments it is used
// under (the Default colour spaces that apply where it is used, as a string
// key; empty when none applies) and of the resource dictionaries (by
// element description) through which it is reached under each. The colour
// converter fills it (UPdfGfxResourceUtils::CollectDocumentResources),
// splits resources used under several environments, and converts each
// recorded resource once.
#pragma once

#include "Base/PdfFourCC.h"
#include "Element/PdfElementTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Resource types: the sub-dictionaries of a resource dictionary.
enum : uint32_t {
    kPdfResColorSpace = 0,
    kPdfResExtGState = 1,
    kPdfResFont = 2,
    kPdfResPattern = 3,
    kPdfResProperties = 4,
    kPdfResShading = 5,
    kPdfResXObject = 6,
};
inline constexpr uint32_t kPdfXObjectForm = uint32_t(PdfFourCC("xFrm"));
inline constexpr uint32_t kPdfXObjectImage = uint32_t(PdfFourCC("xImg"));

// The key of a resource type ("ColorSpace" ... "XObject"); none for others.
std::optional<std::string> GetResourceKeyByType(uint32_t inType);

// One environment of one resource: dictionary description -> uses.
struct SPdfDefaultCSInfo {
    std::string mDefaultCSDesc;
    std::map<std::string, uint64_t> mResourceCountMap;
};

struct SPdfResourceInfoBase {
    SPdfResourceInfoBase(uint32_t inType, uint32_t inKind) : mType(inType), mKind(inKind) {}
    // One use under a non-empty key through inResources.
    SPdfResourceInfoBase(uint32_t inType, uint32_t inKind, const std::string& inKey,
                         const std::string& inResources);
    virtual ~SPdfResourceInfoBase() = default;

    // Counts inCount uses: an empty key counts plain uses.
    void AddUse(const std::string& inKey, const std::string& inResources, uint64_t inCount = 1);
    // Environments, the plain one counting as one.
    size_t EnvironmentCount() const {
        return mDefaultColorSpaceMap.size() + (mNoDefaultCSCount > 0 ? 1 : 0);
    }

    uint32_t mType;
    uint32_t mKind;
    std::map<std::string, std::unique_ptr<SPdfDefaultCSInfo>> mDefaultColorSpaceMap;
    uint64_t mNoDefaultCSCount = 0;
};

struct SPdfResourceInfo : SPdfResourceInfoBase {
    SPdfResourceInfo(uint32_t inType, uint32_t inKind, const SPdfObjRef& inRef)
        : SPdfResourceInfoBase(inType, inKind), mObjectRef(inRef) {
        mNoDefaultCSCount = 1;
    }
    SPdfResourceInfo(uint32_t inType, uint32_t inKind, const std::string& inKey,
                     const std::string& inResources, const SPdfObjRef& inRef)
        : SPdfResourceInfoBase(inType, inKind, inKey, inResources), mObjectRef(inRef) {}
    SPdfObjRef mObjectRef;
};

struct SPdfInlineResourceInfo : SPdfResourceInfoBase {
    SPdfInlineResourceInfo(uint32_t inType, uint32_t inKind, const std::string& inDescription)
        : SPdfResourceInfoBase(inType, inKind), mDescription(inDescription) {
        mNoDefaultCSCount = 1;
    }
    std::string mDescription;
};

struct SPdfImageInfo : SPdfResourceInfo {
    using SPdfResourceInfo::SPdfResourceInfo;
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    bool mIsImageMask = false;
};

// References order by object number, then generation.
struct PdfObjRefLess {
    bool operator()(const SPdfObjRef& inA, const SPdfObjRef& inB) const {
        return inA.mObjNum != inB.mObjNum ? inA.mObjNum < inB.mObjNum : inA.mGenNum < inB.mGenNum;
    }
};

class LPdfResourceInfo {
  public:
    using RefMap = std::map<SPdfObjRef, std::unique_ptr<SPdfResourceInfo>, PdfObjRefLess>;
    using InlineMap = std::map<std::string, std::unique_ptr<SPdfInlineResourceInfo>>;

    // The reference-keyed map of a type and kind; an unknown pair logs
    // "Unknown Map type" and gives the form map.
    RefMap& GetMapByType(uint32_t inType, uint32_t inKind);
    const RefMap& GetConstMapByType(uint32_t inType, uint32_t inKind) const;
    void Clear();

    RefMap mFormMap;
    RefMap mImageMap;
    RefMap mShadingMap;
    RefMap mTilingPatternMap;
    RefMap mShPatternMap;
    InlineMap mInlineShadingMap;
    InlineMap mInlineShPatternMap;
    // Resources passed over (unsupported pattern or shading types, damaged
    // entries): "<dictionary description> <name>: <reason>".
    std::map<std::string, std::string> mSkipped;
};
