// Fuzzes the analysis model's readers of a document: the output intents with
// their profiles, and the colour-space registry over every colour space of
// the first pages' resources (DeviceGray, DeviceRGB and DeviceCMYK under
// whatever Default spaces the resources define, then each named space),
// with the merge of the pending spot spaces after each page.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BOutputIntent.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Resources/LPdfResources.h"
#include "fuzz_document_file.h"
#include "utils/log/Logger.h"
#include "utils/record/umessage.h"

#include <exception>

namespace {

constexpr int32_t kMaxPages = 4;
constexpr int64_t kMaxSpacesPerPage = 64;

void RegisterPage(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc, LPdfPage& inPage) {
    const std::shared_ptr<LPdfResources> resources = inPage.GetResources();
    FM::GraphicState tracker;
    tracker.PushResources(resources);
    for (auto device : {LPdfColorSpace::NewDeviceGray(&inDoc), LPdfColorSpace::NewDeviceRGB(&inDoc),
                        LPdfColorSpace::NewDeviceCMYK(&inDoc)})
        if (device)
            ioStructure.UseColourSpace(device, tracker);
    const int64_t count = resources ? resources->GetColorSpaceCount() : 0;
    for (int64_t i = 0; i < count && i < kMaxSpacesPerPage; ++i) {
        std::string name;
        std::shared_ptr<LPdfColorSpace> space;
        if (resources->FetchNthColorSpaceName(i, name) && resources->FetchColorSpace(name, space) &&
            space)
            ioStructure.UseColourSpace(space, tracker);
    }
    tracker.PopResources();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenQuietFuzzDocument(inData, inSize);
        if (!doc)
            return 0;
        BDocumentStructure structure;
        ReadOutputIntents(*doc, &structure.outputIntents);
        UICCUtils::ProfilePtr cmyk, gray;
        ReadDestOutputProfile(*doc, cmyk, gray);
        LPdfCatalog* catalog = doc->GetCatalog();
        const int32_t pages = catalog ? catalog->GetPageCount() : 0;
        for (int32_t i = 0; i < pages && i < kMaxPages; ++i) {
            try {
                if (LPdfPage* page = catalog->GetPageAt(i))
                    RegisterPage(structure, *doc, *page);
            } catch (const std::exception&) {
                // A page the library refuses ends that page's walk only.
            }
            structure.MergePendingSpotColourSpaces();
        }
        for (const auto& record : structure.colourSpaces) {
            InksUsed flags;
            std::vector<ustring> spots;
            record->WhatInksUsed(flags, spots);
            record->Name();
            umessage entry;
            record->ToMessage(entry);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
