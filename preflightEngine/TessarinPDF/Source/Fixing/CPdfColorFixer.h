// CPdfColorFixer: converts, assigns or reseparates the colours of a whole
// document to the job's output condition as the fix plan asks.
//
// It is the document's colour converter (LPdfICCColorConverter) with the
// policy of a fix run: PerformColorFixes takes the switches from the plan,
// installs the job's output profile and converts every page and resource;
// the converter then asks the policy questions below for every colour space
// it meets. One conversion mode is the fixer's own, reseparation: CMYK
// image samples go from the output profile to Lab and back, so that the
// profile rebuilds the black and colour separations while the look stays.
//
// The fixer borrows the document and the plan; both outlive it. It catches
// nothing: a failure (LPdfException) leaves PerformColorFixes, and what the
// converter had committed before it stays in the document.
#pragma once

#include "Resource/Color/Color_Converter/LPdfICCColorConverter.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class LPdfPDFDoc;
class SeparationChecker;
struct FixPlan;

class CPdfColorFixer : public LPdfICCColorConverter {
  public:
    CPdfColorFixer(LPdfPDFDoc& ioDocument, FixPlan& ioPlan);
    ~CPdfColorFixer() override;
    CPdfColorFixer(const CPdfColorFixer&) = delete;
    CPdfColorFixer& operator=(const CPdfColorFixer&) = delete;

    // Configures the converter from the plan and converts the document.
    void PerformColorFixes();
    // The configuration alone: switches, profiles, settings, the output
    // intent and the output manager. False when there is no output space.
    bool ConfigureFromPlan();

    // The page and image walks offer the job's interruption points.
    void ConvertPage(LPdfPage& ioPage) override;
    void ColorConvertImage(LPdfImage& ioImage, SPdfContext* inContext,
                           int32_t inObjectNumber) override;

    // The fixer's switches, set by PerformColorFixes from the plan.
    struct Switches {
        bool convertDeviceRGB = false;
        bool convertCalRGB = false;
        bool convertICCBasedRGB = false;
        bool convertLab = false;
        bool convertDeviceGray = false;
        bool convertCalGray = false;
        bool assignCalGray = false;
        bool convertICCBasedGray = false;
        bool assignICCBasedGray = false;
        bool reseparateImages = false;
        bool assignICCBasedCMYKImages = false;
        bool convertICCBasedCMYKImages = false;
        bool assignICCBasedCMYKVectors = false;
        bool convertICCBasedCMYKVectors = false;
        bool convertSpotAlternates = false;
        // Black-only CMYK converted in a grey job (the base converter has no
        // setting of its own for them).
        bool convertCMYKBlackImages = false;
        bool convertCMYKBlackVectors = false;
    };
    const Switches& GetSwitches() const { return mSwitches; }
    // For tests that ask the policy without a whole run.
    Switches& EditSwitches() { return mSwitches; }

    // Object numbers of the images to reseparate.
    const std::set<int32_t>& GetReseparationObjects() const { return mReseparationObjects; }
    const SeparationChecker* GetSeparationChecker() const { return mSeparationChecker; }
    // Conversion data made during the run (cache hits not counted).
    int64_t GetConvDataMade() const { return mConvDataMade; }
    // Black-point probes of output profiles (one per profile).
    int64_t GetBlackProbes() const { return mBlackProbes; }
    // Colour spaces replaced by a device space without converting values.
    int64_t GetAssignments() const { return mAssignments; }

    // ---- policy answers of the converter ----
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                             SPdfContext* inContext, int32_t inObjectNumber) override;
    bool WantProcessConversionOnly(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                   SPdfContext* inContext) override;
    bool WantColorSpaceConversion(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                  SPdfContext* inContext, int32_t inObjectNumber) override;
    bool WantColorSpaceAssignment(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                  SPdfContext* inContext) override;
    bool FetchColorSpaceForConversion(const std::shared_ptr<LPdfColorSpace>& inSource,
                                      SPdfContext* inContext,
                                      std::shared_ptr<LPdfColorSpace>& outInput,
                                      std::shared_ptr<LPdfColorSpace>& outOutput,
                                      std::shared_ptr<LPdfColorSpace>& outDesired,
                                      void* outExtra = nullptr) override;
    // Counts the assignments made (the base decides).
    bool FetchColorSpaceForAssignment(const std::shared_ptr<LPdfColorSpace>& inSource,
                                      SPdfContext* inContext,
                                      std::shared_ptr<LPdfColorSpace>& outInput,
                                      std::shared_ptr<LPdfColorSpace>& outOutput,
                                      std::shared_ptr<LPdfColorSpace>& outDesired,
                                      void* outExtra = nullptr) override;
    // inSpotAlternate: asked for the alternate (or base) of a space that is
    // being converted itself.
    bool FetchColorSpaceForOutput(const std::shared_ptr<LPdfColorSpace>& inSource,
                                  SPdfContext* inContext, std::shared_ptr<LPdfColorSpace>& outInput,
                                  std::shared_ptr<LPdfColorSpace>& outOutput,
                                  std::shared_ptr<LPdfColorSpace>& outDesired,
                                  void* outExtra = nullptr, bool inSpotAlternate = false) override;
    // The black-image list of the base is not used by the colour fix.
    bool IsListedImage(int32_t inObjectNumber) override;
    // The reseparation list.
    bool IsListedObject(int32_t inObjectNumber) override;
    bool HasListedObjects() override;
    void FetchColorConvDataParamsName(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                      SPdfContext* inContext, std::string& outKey) override;
    bool CreateColorConvData(const std::string& inKey,
                             const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                             SPdfContext* inContext,
                             std::shared_ptr<LPdfColorConvData>& outData) override;

    // ---- the fixer's own questions ----
    virtual void CreateSeparationChecker(const UICCUtils::ProfilePtr& inProfile);
    virtual bool WantOutputAsCMYK(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                  SPdfContext* inContext);
    virtual bool WantOutputAsGrayscale(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                       SPdfContext* inContext);
    virtual bool WantSpotAlternateConversion(const std::shared_ptr<LPdfColorSpace>& inSpot,
                                             SPdfContext* inContext);
    virtual bool WantSpotConversion(const std::shared_ptr<LPdfColorSpace>& inSpot,
                                    SPdfContext* inContext);
    virtual bool WantBlackSpotConversion(const std::shared_ptr<LPdfColorSpace>& inSpot,
                                         SPdfContext* inContext);
    virtual bool WantReseparationOnly(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                      SPdfContext* inContext);
    virtual bool CreateReseparationConvDataSelf(const std::string& inKey,
                                                const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                                SPdfContext* inContext,
                                                std::shared_ptr<LPdfColorConvData>& outData);
    virtual UICCUtils::ColorWorldPtr
    CreateReseparationColorWorld(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                 SPdfContext* inContext, std::shared_ptr<LPdfColorSpace>& outInput,
                                 std::shared_ptr<LPdfColorSpace>& outOutput,
                                 std::shared_ptr<LPdfColorSpace>& outDesired);

  private:
    // A device space with a Default space in the context's resources is
    // replaced by that space, and the context dropped; true when it was.
    bool ResolveDefaultColorSpace(std::shared_ptr<LPdfColorSpace>& ioColorSpace,
                                  SPdfContext*& ioContext);
    // The plan's image paths as object numbers; paths that name no indirect
    // object are logged and left out.
    void CollectReseparationObjects();
    // Whether the ink limit applies to images (else vectors) with a
    // percentage.
    bool InkLimitFor(bool inImages) const;
    // The colour model of the space's conversion output (Unknown on
    // failure).
    PdfColorFamily OutputModelOf(const std::shared_ptr<LPdfColorSpace>& inColorSpace,
                                 SPdfContext* inContext);
    // The context's image measured above the ink limit (false when it cannot
    // be measured).
    bool ImageInkAboveLimit(SPdfContext* inContext);
    // The winning black-point choice of an output profile, probed once.
    bool BlackPointChoice(const UICCUtils::ProfilePtr& inProfile);
    std::shared_ptr<LPdfColorSpace> DeviceGray();
    std::shared_ptr<LPdfColorSpace> DeviceCMYK();
    // A Pattern space over a spot: the same pattern over the spot's
    // alternate, made once per pattern space.
    std::shared_ptr<LPdfColorSpace>
    PatternOverAlternate(const std::shared_ptr<LPdfColorSpace>& inPattern,
                         const std::shared_ptr<LPdfColorSpace>& inAlternate);

    FixPlan& mPlan;
    std::set<int32_t> mReseparationObjects;
    std::shared_ptr<SeparationChecker> mSeparationCheckerOwner;
    SeparationChecker* mSeparationChecker = nullptr;
    Switches mSwitches;

    std::shared_ptr<LPdfColorSpace> mDeviceGray;
    std::shared_ptr<LPdfColorSpace> mDeviceCMYK;
    // Pattern spaces made over a spot's alternate, by source pattern space
    // (held, so that an address is never reused while it is a key).
    std::map<const LPdfColorSpace*,
             std::pair<std::shared_ptr<LPdfColorSpace>, std::shared_ptr<LPdfColorSpace>>>
        mPatternsOverAlternate;
    std::map<const void*, std::pair<UICCUtils::ProfilePtr, bool>> mBlackPointChoices;
    int64_t mConvDataMade = 0;
    int64_t mBlackProbes = 0;
    int64_t mAssignments = 0;
};
