// Output managers: the targets of a colour conversion. For a source colour
// space the manager names the output space for output, for conversion and
// for assignment, with the destination profile as extra data. The ICC
// managers fix one output space and profile for a whole run; the grey one
// assigns grey sources to DeviceGray.
#pragma once

#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <memory>

class LPdfColorSpace;
class LPdfPDFDoc;
class SPdfContext;

class LPdfColorOutputManager {
  public:
    explicit LPdfColorOutputManager(LPdfPDFDoc* inDoc) : _doc(inDoc) {}
    virtual ~LPdfColorOutputManager() = default;

    // outExtra may be null; when given it receives the destination profile.
    virtual bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                          SPdfContext* inContext,
                                          std::shared_ptr<LPdfColorSpace>& outOutput,
                                          UICCUtils::ProfilePtr* outExtra) = 0;
    virtual bool FetchColorSpaceForConversion(const std::shared_ptr<LPdfColorSpace>& inSource,
                                              SPdfContext* inContext,
                                              std::shared_ptr<LPdfColorSpace>& outOutput,
                                              UICCUtils::ProfilePtr* outExtra) {
        return FetchColorSpaceForOutput(inSource, inContext, outOutput, outExtra);
    }
    virtual bool FetchColorSpaceForAssignment(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                                              std::shared_ptr<LPdfColorSpace>&,
                                              UICCUtils::ProfilePtr*) {
        return false;
    }

  protected:
    LPdfPDFDoc* _doc;
};

class LPdfICCColorOutputManager : public LPdfColorOutputManager {
  public:
    using LPdfColorOutputManager::LPdfColorOutputManager;
};

// One output space and one output profile for every source.
class LPdfICCColorSingleOutputManager : public LPdfICCColorOutputManager {
  public:
    LPdfICCColorSingleOutputManager(LPdfPDFDoc* inDoc,
                                    std::shared_ptr<LPdfColorSpace> inOutputColorSpace,
                                    UICCUtils::ProfilePtr inOutputProfile)
        : LPdfICCColorOutputManager(inDoc), mOutputColorSpace(std::move(inOutputColorSpace)),
          mOutputProfile(std::move(inOutputProfile)) {}

    bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                  SPdfContext* inContext,
                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                  UICCUtils::ProfilePtr* outExtra) override;

  protected:
    std::shared_ptr<LPdfColorSpace> mOutputColorSpace;
    UICCUtils::ProfilePtr mOutputProfile;
};

// Assigns sources of the output's kind to the output space and profile,
// grey sources to DeviceGray, and every other source to itself (through
// the bases of special spaces), without a profile.
class LPdfICCGrayColorOutputManager : public LPdfICCColorSingleOutputManager {
  public:
    LPdfICCGrayColorOutputManager(LPdfPDFDoc* inDoc,
                                  std::shared_ptr<LPdfColorSpace> inOutputColorSpace,
                                  UICCUtils::ProfilePtr inOutputProfile);

    bool FetchColorSpaceForAssignment(const std::shared_ptr<LPdfColorSpace>& inSource,
                                      SPdfContext* inContext,
                                      std::shared_ptr<LPdfColorSpace>& outOutput,
                                      UICCUtils::ProfilePtr* outExtra) override;

  private:
    std::shared_ptr<LPdfColorSpace> mGrayColorSpace;
};
