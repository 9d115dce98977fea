/*
 * Gathers the data of an accepted soft proof into name-to-value maps and turns single values into
 * XMP text. collectApproval empties the object, takes the settings and one device entry from the
 * soft-proof record, and then stamps the approval with the local time and its status. The values
 * stay typed in boost::any until a writer passes them to anyToXMPText.
 */
#include "Metadata/GWG_Approval.h"

#include "utils/time/UDateTime.h"

#include <charconv>
#include <cmath>

namespace {

// The first value of a string field; empty when missing or of another type.
std::string SoftProofText(const umessage& inSoftProof, const char* inName) {
    ustring value;
    if (!inSoftProof.contains(inName, umessage_details::type_string, 0) ||
        !inSoftProof.get_string(inName, 0, value))
        return std::string();
    return value.str();
}

} // namespace

void GWG_Approval::collectApproval(const ustring& inLogin, bool inUsePDFXOutputCondition,
                                   const umessage& inSoftProof) {
    mApprovalProperties.clear();
    mProofingDevices.clear();
    collectProofingSettings(inLogin, inUsePDFXOutputCondition, inSoftProof);
    collectProofingDevices(inSoftProof);
    UDateTime now(UDateTime::kLocal);
    now.set_now();
    mApprovalProperties["ProofingApprovalDate"] = now;
    // The literal is wrapped in std::string on purpose: boost::any keeps the exact type it is
    // given, and anyToXMPText has no case for character arrays, so a bare literal would come out
    // as empty text.
    mApprovalProperties["ProofingApprovalStatus"] = std::string("Approved");
}

void GWG_Approval::collectProofingSettings(const ustring& inLogin, bool inUsePDFXOutputCondition,
                                           const umessage& inSoftProof) {
    mApprovalProperties["UsePDFXOutputCondition"] = inUsePDFXOutputCondition;
    mApprovalProperties["UseSimulation"] = false;
    mApprovalProperties["ProofingUserLogin"] = inLogin.str();
    mApprovalProperties["ProofingSoftwarePlatform"] = std::string("Linux");
    mApprovalProperties["ProofingSoftwareVendor"] = std::string("Corvalen");
    mApprovalProperties["ProofingSoftwareMake"] = SoftProofText(inSoftProof, "software");
    mApprovalProperties["ProofingSoftwareVersion"] = SoftProofText(inSoftProof, "version");
}

void GWG_Approval::collectProofingDevices(const umessage& inSoftProof) {
    mProofingDevices.clear();
    Properties device;
    device["ProofingDeviceCalibrated"] = true;
    device["ProofingDeviceCalibrationDate"] = SoftProofText(inSoftProof, "deviceCalibrationDate");
    mProofingDevices.push_back(std::move(device));
}

std::string GWG_Approval::anyToXMPText(const boost::any& inValue) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, which lets
    // the types be tried in turn. The match is exact, so an int64_t does not pass as int32_t.
    if (const auto* text = boost::any_cast<std::string>(&inValue))
        return *text;
    if (const auto* text = boost::any_cast<ustring>(&inValue))
        return text->str();
    if (const auto* flag = boost::any_cast<bool>(&inValue))
        return *flag ? "true" : "false";
    if (const auto* number = boost::any_cast<int32_t>(&inValue))
        return std::to_string(*number);
    if (const auto* number = boost::any_cast<double>(&inValue)) {
        if (!std::isfinite(*number))
            return std::string();
        // The largest double needs 309 digits, a point, six decimals and perhaps a sign, 317
        // characters in all.
        char text[400]; // 1e308 in fixed notation fits
        const auto result =
            std::to_chars(text, text + sizeof text, *number, std::chars_format::fixed, 6);
        return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
    }
    if (const auto* date = boost::any_cast<UDateTime>(&inValue))
        return date->iso8601(true).str();
    return std::string();
}
