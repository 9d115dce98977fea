// BOutputIntent: one entry of the catalog's OutputIntents array, and the
// readers that take them from a document. Damaged entries are skipped or
// kept without profile; reading never fails as a whole.
#pragma once

#include "Analyse/ICCProfileIdentity.h"
#include "Resource/Color/Color_Utility/UICCUtils.h"

#include <memory>
#include <string>
#include <vector>

class LPdfPDFDoc;

struct BOutputIntent {
    std::string subtype;                   // "S", e.g. "GTS_PDFX"
    std::string info;                      // "Info"
    std::string outputConditionIdentifier; // "OutputConditionIdentifier"
    std::string registryName;              // "RegistryName"
    bool hasProfile = false;               // DestOutputProfile read as a profile
    ICCProfileIdentity profile;            // its ID and description, empty path
};

using BOutputIntentList = std::vector<std::shared_ptr<BOutputIntent>>;

// Reads every dictionary of the catalog's OutputIntents. When outList is
// given it is replaced by what was read. True when anything was read.
bool ReadOutputIntents(LPdfPDFDoc& inDoc, BOutputIntentList* outList);
// The first grey and the first CMYK DestOutputProfile of the output
// intents, each only where the caller's profile is still empty.
void ReadDestOutputProfile(LPdfPDFDoc& inDoc, UICCUtils::ProfilePtr& ioCMYKProfile,
                           UICCUtils::ProfilePtr& ioGrayProfile);
