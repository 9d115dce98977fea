// The test-case archive of an engine job: everything needed to repeat the
// run, as an uncompressed ustar stream.
#pragma once

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

// Writes the archive at archivePath; silent when anything cannot be written
// or read (the entry is left out).
void writeEngineTestCase(const UFileSpecCore& archivePath, const UFileSpecCore& mediaFile,
                         const umessage& options, const WConstTicketT& profile,
                         const UFileSpecCore& dataFolder, const umessage& report);
