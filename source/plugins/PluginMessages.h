// The messages exchanged with the layout plug-ins, both key streams
// (KeyStream.h): the plug-in's message, which describes its session and
// arrives in the "details" and "exported" records of the local server, and
// the job message the program writes for each command it sends to a
// plug-in (record tag "JOB5").
//
// What is here covers the session record, its page ranges and the ticket's
// profile name; the destination groups, the report of placed graphics and
// the problem descriptions are not exchanged yet.
#pragma once

#include "datastruct/TicketRecord.h"
#include "main/PluginData.h"

#include <iosfwd>
#include <vector>

// Reads one plug-in message: the ticket gets a new record (its "local" is
// the message's profile name), the session record is filled field by field
// (missing texts and paths become empty, missing numbers and flags keep
// their values). A damaged message throws std::runtime_error.
void readPluginTicket(std::istream& stream, WTicketT& ticket, PluginData& plugin);

// Writes the job message for a plug-in: the session, the first ticket's
// style, names and boxes, and the ticket record itself.
void processPluginExport(std::ostream& stream, const std::vector<WTicketT>& tickets,
                         const WEffectiveProfileT& profile, const PluginData& plugin);

// The session record as text, one "label:value" line per field, for the
// trace of the plug-in messages.
void dumpPluginSession(const PluginData& plugin, std::ostream& out);
