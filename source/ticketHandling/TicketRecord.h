// The ticket record of the tickets subsystem: the wrappers, rules and boxes
// come from the shared data structures; this header adds the repair every
// reader runs and the job-list keys.
#pragma once

#include "datastruct/TicketRecord.h"

// Repairs the ticket in place and answers TicketIsWellFormed of the result;
// the repairs stay when the answer is false.
bool MakeTicketWellFormed(umessage* ticket);
void NormalizeDestinationUserFields(umessage& destination, const umessage& defaults);
// Fills "dtkey" of every destination with key, or, when key is empty, with
// the destination's own dtkey, else its "TsId" value, else its "0pId" value.
void AssignDestinationJobKeys(umessage& ticket, const ustring& key);
