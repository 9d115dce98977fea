// GWG_Approval: the record of one accepted soft proof, as the GWG proofing
// schema stores it: the approval's properties and its proofing devices,
// each an ordered map from property name to value.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <boost/any.hpp>

#include <map>
#include <string>
#include <vector>

class GWG_Approval {
  public:
    using Properties = std::map<std::string, boost::any>;

    GWG_Approval() = default;
    virtual ~GWG_Approval() = default;

    // Starts from empty and fills the approval from the soft-proof record
    // ("software", "version", "deviceCalibrationDate").
    void collectApproval(const ustring& inLogin, bool inUsePDFXOutputCondition,
                         const umessage& inSoftProof);
    void collectProofingSettings(const ustring& inLogin, bool inUsePDFXOutputCondition,
                                 const umessage& inSoftProof);
    void collectProofingDevices(const umessage& inSoftProof);

    const Properties& approvalProperties() const { return mApprovalProperties; }
    const std::vector<Properties>& proofingDevices() const { return mProofingDevices; }

    // The XMP text of a held value: text as it is, bools "true"/"false",
    // ints in decimal, doubles with six decimals, dates in ISO 8601 with
    // time and zone; anything else the empty text.
    static std::string anyToXMPText(const boost::any& inValue);

  private:
    Properties mApprovalProperties;
    std::vector<Properties> mProofingDevices;
};
