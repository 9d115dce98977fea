// The proof of preflight: an invisible signature field whose Reason says
// what the file was checked for, signed with the key and certificate chain
// the settings name (never built into the program).
//
// The signature is RSA over SHA-256 under the sub-filter adbe.x509.rsa_sha1
// (which the PDF standard allows with SHA-256); the Contents string is
// sized from the key. Signing works on a copy that replaces the file only
// when it is complete, refuses a file that carries another party's
// signature, and replaces only an earlier proof of ours.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <vector>

struct ProofSigningSettings {
    // A PEM private key in a regular file that group and others cannot read.
    UFileSpecCore keyFile;
    // The signer's certificate first, then its chain (DER or PEM files).
    std::vector<UFileSpecCore> certificateFiles;
};

// From the engine context: "ProofSigningKey" (path) and
// "ProofSigningCertificates" (paths).
ProofSigningSettings ProofSigningSettingsFrom(const umessage& inContext);

// Signs the file in place; std::runtime_error with the reason on failure,
// the file then unchanged.
void SignFileWithPreflightProof(const UFileSpecCore& inFile, const ProofSigningSettings& inSettings,
                                const ustring& inReason);

// True, with the Reason, when a signature field of the file holds a proof
// that verifies: its byte range covers the whole file but the Contents
// string, its RSA signature verifies with the configured certificate, and
// its certificate is that one.
bool VerifyPreflightSignature(const UFileSpecCore& inFile, const ProofSigningSettings& inSettings,
                              ustring& outReason);
