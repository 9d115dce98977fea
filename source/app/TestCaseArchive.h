// Engine test cases: an archive holding everything needed to repeat one
// engine run (the input PDF, the job options, the effective profile, the
// user's own colour profiles that the profile names, and the engine's
// report). It is an uncompressed ustar archive whose entries lie in one
// folder D, the archive's file name without folder and extension:
//   D/                       the folder entry
//   D/<input file name>      the input PDF
//   D/context.json           the job options, without any "password"
//   D/effectiveProfile.json  the effective profile
//   D/<profile file name>    each working-space profile (RGB, CMYK, Gray),
//                            then each output profile (CMYK, Gray), that was
//                            found in the user's profile folders under the
//                            data folder; the program's own required
//                            profiles are never archived, and no file or
//                            entry name is archived twice
//   D/result.json            the engine's report
// A folder holding the extracted files re-runs the case.
#pragma once

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

// What one check or fix job hands to the archive.
struct TestCaseJob {
    UFileSpecCore mediaFile; // the input PDF
    umessage options;        // the job options (the engine's context)
    WEffectiveProfileT profile;
    UFileSpecCore dataFolder; // where the user's colour profiles lie
};

// Writes the archive at archivePath: into a sibling file first, which
// replaces archivePath only when complete, so a failure never leaves a
// partial archive nor destroys an earlier one. False when the archive could
// not be written; entries that cannot be read or named are left out.
bool writeTestCase(const UFileSpecCore& archivePath, const TestCaseJob& job,
                   const umessage& report);

// The options as context.json holds them: every field named "password",
// at any depth, removed.
umessage testCaseOptions(const umessage& options);
