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

#include "Element/LPdfDict.h"
#include "Element/TPdfElement.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <array>
#include <cstdint>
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

// What a verification looked at: the signature fields with a value, and
// the distinct byte ranges read from the file (each once, however many
// fields name it).
struct SignatureScan {
    int64_t fieldsChecked = 0;
    int64_t rangesDigested = 0;
};

// True, with the Reason, when a signature field of the file holds a proof
// that verifies: its byte range covers the whole file but the Contents
// string, its RSA signature verifies with the configured certificate, and
// its certificate is that one. At most a few distinct byte ranges are read.
bool VerifyPreflightSignature(const UFileSpecCore& inFile, const ProofSigningSettings& inSettings,
                              ustring& outReason, SignatureScan* outScan = nullptr);

// The signature dictionary's ByteRange: four whole numbers from 0 up to
// 2^53 (offsets of files past 4 GiB included); false otherwise.
using ByteRange = std::array<int64_t, 4>;
bool ReadByteRange(const TPdfElement<LPdfDict>& inSignature, ByteRange& outRange);
