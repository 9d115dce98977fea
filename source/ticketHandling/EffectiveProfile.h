// The effective profile of a check run: a private deep copy of the ticket
// whose destinations carry the check settings the database holds for them
// and whose "mvs" is the local check-settings profile.
#pragma once

#include "ticketHandling/TicketRecord.h"

#include "tsdb/source/TSDBReader.h"
#include "utils/file/UFileSpecCore.h"

// Builds the effective profile (never fails as a whole). dataFolder holds
// the user's profiles; reader may be empty; mvsFile is the check-settings
// file of a command-line run (may be empty); fallbackName names the profile
// used when neither file nor ticket names one; pluginReport may be null.
WEffectiveProfileT buildEffectiveProfile(const UFileSpecCore& dataFolder,
                                         const std::shared_ptr<TSDBReader>& reader,
                                         const WConstTicketT& ticket, const UFileSpecCore& mvsFile,
                                         const ustring& fallbackName, const umessage* pluginReport);
