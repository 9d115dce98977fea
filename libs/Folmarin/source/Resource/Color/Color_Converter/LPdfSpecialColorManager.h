// LPdfSpecialColorManager: the converter's cache of converted special
// colour spaces (Separation, DeviceN, Indexed, Pattern) whose base or
// alternate is replaced by the converter's target while the space itself
// stays. One manager per mode: assignment, conversion or output.
#pragma once

#include "Element/PdfElementTypes.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class LPdfColorConverter;
class LPdfColorSpace;
class LPdfPDFDoc;
class SPdfContext;

class LPdfSpecialColorManager {
  public:
    LPdfSpecialColorManager(LPdfPDFDoc* inDoc, LPdfColorConverter* inConverter, uint32_t inMode)
        : _doc(inDoc), mConverter(inConverter), mMode(inMode) {}
    virtual ~LPdfSpecialColorManager() = default;

    // True when outDesired is set: the converted special space, written
    // once per description and shared by every source that leads to it.
    virtual bool FetchCreateSpecialColorSpace(const std::shared_ptr<LPdfColorSpace>& inSource,
                                              SPdfContext* inContext,
                                              std::shared_ptr<LPdfColorSpace>& outInput,
                                              std::shared_ptr<LPdfColorSpace>& outOutput,
                                              std::shared_ptr<LPdfColorSpace>& outDesired,
                                              UICCUtils::ProfilePtr* outExtra);
    // Writes the converted form of the source with inOutput as its base or
    // alternate, as a new indirect object.
    virtual bool CreateSpecialColorSpaceRef(const std::shared_ptr<LPdfColorSpace>& inSource,
                                            const std::shared_ptr<LPdfColorSpace>& inOutput,
                                            SPdfObjRef& outRef);

    uint32_t GetMode() const { return mMode; }

  private:
    struct Entry {
        std::shared_ptr<LPdfColorSpace> mInput;
        std::shared_ptr<LPdfColorSpace> mOutput;
        SPdfObjRef mRef;
        UICCUtils::ProfilePtr mExtra;
    };

    LPdfPDFDoc* _doc;
    LPdfColorConverter* mConverter;
    uint32_t mMode;
    std::map<std::string, std::string> mDescriptions;
    std::map<std::string, Entry> mSpaces;
};
