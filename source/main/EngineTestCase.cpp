#include "main/EngineTestCase.h"

// Placeholder until the archive writer lands.
void writeEngineTestCase(const UFileSpecCore&, const UFileSpecCore&, const umessage&,
                         const WConstTicketT&, const UFileSpecCore&, const umessage&) {}
