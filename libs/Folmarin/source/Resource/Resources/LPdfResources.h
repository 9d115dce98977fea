// LPdfResources: the library's view of one resource dictionary (the
// Resources of a page, form XObject, tiling pattern or Type 3 font). It keeps
// the document, the resource dictionary and the dictionary that owns it (the
// page, or the ancestor Pages node a page inherits its Resources from), the
// seven category sub-dictionaries, and lookup maps of the colour spaces and
// fonts the dictionary names. New colour spaces and fonts are added under
// fresh names ("Cs<n>", "F<n>", the lowest number not yet a key), creating
// the sub-dictionaries (and the resource dictionary) when they are missing.
// Always held by a shared pointer made by NewResources.
#pragma once

#include "Element/TPdfElement.h"
#include "Resource/Color/Color_Space/PdfColorFamily.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class LPdfColorSpace;
class LPdfDict;
class LPdfFont;
class LPdfPDFDoc;

class LPdfResources {
  public:
    // Procedure-set flags.
    static constexpr uint32_t kProcSetPDF = 1;
    static constexpr uint32_t kProcSetText = 2;
    static constexpr uint32_t kProcSetImageB = 4;
    static constexpr uint32_t kProcSetImageC = 8;
    static constexpr uint32_t kProcSetImageI = 16;

    // inResourceDict may be empty (the owner has no resources yet); inOwner
    // may be empty too.
    static std::shared_ptr<LPdfResources> NewResources(LPdfPDFDoc* inDoc,
                                                       const TPdfElement<LPdfDict>& inResourceDict,
                                                       const TPdfElement<LPdfDict>& inOwner);

    LPdfResources(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inResourceDict,
                  const TPdfElement<LPdfDict>& inOwner);
    ~LPdfResources();
    LPdfResources(const LPdfResources&) = delete;
    LPdfResources& operator=(const LPdfResources&) = delete;

    LPdfPDFDoc* GetDocument() const { return mDoc; }
    // The resource dictionary.
    TPdfElement<LPdfDict> GetPdfElementHandle() const { return mResourceDict; }
    // The dictionary that holds the Resources entry.
    TPdfElement<LPdfDict> GetOwner() const { return mOwner; }
    // The ProcSet entry's names (kProcSet* bits), read at each call.
    uint32_t GetProcSets() const;

    // ---- colour spaces ---------------------------------------------------------
    // The space of a ColorSpace entry; when the dictionary has no such entry,
    // the device spaces (DeviceGray/G, DeviceRGB/RGB, DeviceCMYK/CMYK) and a
    // new Pattern space. An entry that could not be built answers false.
    bool FetchColorSpace(const std::string& inName, std::shared_ptr<LPdfColorSpace>& outSpace);
    // The space of the first entry (in key order) that refers to inRef.
    // Looked up in an index of the ColorSpace dictionary's references, made
    // at the first call and made again after this object changes the
    // dictionary, when the dictionary's key count changed since, or when an
    // indexed entry no longer holds its reference.
    bool FetchColorSpaceByRef(const SPdfObjRef& inRef, std::shared_ptr<LPdfColorSpace>& outSpace);
    // How many times that index was made.
    int64_t GetRefIndexBuildCount() const { return mRefIndexBuilds; }
    // The device name of a device space given by name, else the name of the
    // entry holding this very object.
    bool FetchColorSpaceName(const std::shared_ptr<LPdfColorSpace>& inSpace,
                             std::string& outName) const;
    bool FetchNthColorSpaceName(int64_t inIndex, std::string& outName) const;
    int64_t GetColorSpaceCount() const { return int64_t(mColorSpaces.size()); }
    // Builds the space of a reference (through the document's cache) or of a
    // direct element and stores it under the name.
    void AddColorSpaceToMap(const std::string& inName, const SPdfObjRef& inRef);
    void AddColorSpaceToMap(const std::string& inName, const StPdfElement& inElement);
    // Adds an indirect colour space under a new name (or finds the entry
    // that refers to it already).
    bool AddColorSpace(const SPdfObjRef& inRef, std::shared_ptr<LPdfColorSpace>& outSpace);
    // The same for any element: a direct one is copied into the dictionary.
    bool AddColorSpaceElement(const StPdfElement& inElement,
                              std::shared_ptr<LPdfColorSpace>& outSpace);
    bool FetchAddColorSpaceName(const std::shared_ptr<LPdfColorSpace>& inSpace,
                                std::string& outName);
    void RemoveColorSpace(const std::string& inName);
    // DeviceGray, DeviceRGB and DeviceCMYK only.
    bool HasDefaultColorSpace(PdfColorFamily inFamily) const;
    bool FetchDefaultColorSpace(PdfColorFamily inFamily, std::shared_ptr<LPdfColorSpace>& outSpace);

    // ---- fonts ------------------------------------------------------------------
    // An indirect font comes from the document's font manager (one object per
    // reference); a direct font dictionary gives a new object on every call.
    bool FetchFont(const std::string& inName, std::shared_ptr<LPdfFont>& outFont);
    bool FetchNthFontName(int64_t inIndex, std::string& outName) const;
    int64_t GetFontCount() const { return int64_t(mFonts.size()); }
    // Adds a font dictionary under a new name. The font map is not updated:
    // a resources object loaded afterwards finds it.
    bool AddFontName(const StPdfElement& inFont, std::string& outName);
    void AddFontToMap(const std::string& inName, const StPdfElement& inElement);
    void RemoveFont(const std::string& inName);

    // ---- other categories -------------------------------------------------------
    // The entry resolved, when it is a dictionary or stream.
    bool FetchXObject(const std::string& inName, TPdfElement<LPdfDict>& outXObject) const;
    bool FetchPattern(const std::string& inName, TPdfElement<LPdfDict>& outPattern) const;
    bool FetchShading(const std::string& inName, TPdfElement<LPdfDict>& outShading) const;
    // The entry resolved, when it is a dictionary.
    bool FetchExtGState(const std::string& inName, TPdfElement<LPdfDict>& outGState) const;
    bool FetchProperties(const std::string& inName, TPdfElement<LPdfDict>& outProperties) const;
    // Sets the reference in the ExtGState dictionary, made when missing.
    bool AddExtGState(const std::string& inName, const SPdfObjRef& inRef);

    TPdfElement<LPdfDict> GetXObjectDict() const { return mXObjectDict; }
    TPdfElement<LPdfDict> GetPatternDict() const { return mPatternDict; }
    TPdfElement<LPdfDict> GetShadingDict() const { return mShadingDict; }
    TPdfElement<LPdfDict> GetExtGStateDict() const { return mExtGStateDict; }
    TPdfElement<LPdfDict> GetPropertiesDict() const { return mPropertiesDict; }
    // Get-or-create: a missing dictionary is made direct, stored in its
    // container (the owner under "Resources"; the resource dictionary under
    // the category) and held by the container's holder.
    TPdfElement<LPdfDict> GetResourceDict();
    TPdfElement<LPdfDict> GetColorSpaceDict();
    TPdfElement<LPdfDict> GetFontDict();
    TPdfElement<LPdfDict> GetExtGStateDictCreate();

    // The first "<inPrefix><n>" (n from 1) that is not a key of inDict.
    static std::string NewResourceName(const LPdfDict& inDict, const char* inPrefix);
    // A "<inPrefix><n>" that is not a key of inDict, n counting on from the
    // last name this object gave with the prefix.
    std::string NextResourceName(const LPdfDict& inDict, const char* inPrefix);

  private:
    void InitResources();
    TPdfElement<LPdfDict> GetCategoryDict(TPdfElement<LPdfDict>& ioHandle, const char* inKey);
    void StoreColorSpace(const std::string& inName, std::shared_ptr<LPdfColorSpace> inSpace);
    // inName no longer names inSpace in the reverse index.
    void ForgetSpaceName(const std::string& inName, const LPdfColorSpace* inSpace);
    bool FetchCategoryEntry(const TPdfElement<LPdfDict>& inCategory, const std::string& inName,
                            bool inStreamToo, TPdfElement<LPdfDict>& outDict) const;
    // Makes mSpaceNameByRef from the ColorSpace dictionary.
    void BuildRefIndex();
    // Whether the entry of the name still refers to inRef.
    bool EntryRefersTo(const std::string& inName, const SPdfObjRef& inRef) const;

    LPdfPDFDoc* mDoc;
    TPdfElement<LPdfDict> mResourceDict;
    TPdfElement<LPdfDict> mOwner;
    TPdfElement<LPdfDict> mColorSpaceDict;
    TPdfElement<LPdfDict> mXObjectDict;
    TPdfElement<LPdfDict> mExtGStateDict;
    TPdfElement<LPdfDict> mFontDict;
    TPdfElement<LPdfDict> mPatternDict;
    TPdfElement<LPdfDict> mPropertiesDict;
    TPdfElement<LPdfDict> mShadingDict;
    uint32_t mDefaultFlags = 0;
    std::map<std::string, std::shared_ptr<LPdfColorSpace>> mColorSpaces;
    // Each space of mColorSpaces with the first of its names.
    std::unordered_map<const LPdfColorSpace*, std::string> mSpaceNames;
    // Per reference, the first (in key order) ColorSpace entry referring to
    // it; valid while mRefIndexValid, for the dictionary mRefIndexDict of
    // mRefIndexCount keys.
    std::map<SPdfObjRef, std::string> mSpaceNameByRef;
    bool mRefIndexValid = false;
    const LPdfDict* mRefIndexDict = nullptr;
    int64_t mRefIndexCount = 0;
    int64_t mRefIndexBuilds = 0;
    // Per prefix, where NextResourceName goes on.
    std::map<std::string, int64_t> mNextName;
    std::shared_ptr<LPdfColorSpace> mDeviceGray;
    std::shared_ptr<LPdfColorSpace> mDeviceRGB;
    std::shared_ptr<LPdfColorSpace> mDeviceCMYK;
    // The entry as stored: the reference element, or the direct dictionary.
    std::map<std::string, StPdfElement> mFonts;
};
