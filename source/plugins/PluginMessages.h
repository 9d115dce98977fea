// The messages exchanged with the layout plug-ins, both key streams
// (KeyStream.h): the plug-in's message, which describes its session and the
// ticket's destination groups and arrives in the "details" and "exported"
// records of the local server, and the reply the program writes for each
// command it sends to a plug-in (record tag "JOB5").
#pragma once

#include "datastruct/TicketRecord.h"
#include "plugins/PluginData.h"

#include <iosfwd>
#include <memory>
#include <vector>

class UKeyInStream;
class UKeyOutStream;

// Reads one plug-in message. The ticket gets a new record with the
// message's check-settings profile (when that profile exists, else the
// preferred one), the operator of the preferences and the destinations of
// the message's groups; the session record is filled field by field
// (missing texts and paths become empty, missing numbers and flags keep
// their values). The plug-in's report file is read into pluginReport when
// it is a regular file of at most kMaxPluginReportBytes. A damaged message
// throws std::runtime_error.
void readPluginTicket(std::istream& stream, WTicketT& ticket, PluginData& plugin);

// Writes the reply for a plug-in: the problem descriptions, the session, the
// destination groups (shared records with "active", "groupingDisabled" and
// "destinations"), the ticket record, and whether the plug-in must export
// EPS (privilege bit 256 of the preferences).
void TranslateDetailsReply(std::ostream& stream,
                           const std::vector<std::shared_ptr<umessage>>& groups,
                           const WTicketT& ticket, const PluginData& plugin);

// The reply for the given tickets, each one a destination group; the first
// ticket is the reply's ticket (the profile's record when there is none).
void processPluginExport(std::ostream& stream, const std::vector<WTicketT>& tickets,
                         const WEffectiveProfileT& profile, const PluginData& plugin);

// "GG": the destination groups. Reading appends every destination of every
// group to the ticket's "destinations" and leaves the last group's
// "groupingDisabled" on the ticket.
void readPluginGroups(UKeyInStream& in, WTicketT& ticket);
void writePluginGroups(UKeyOutStream& out, const std::vector<std::shared_ptr<umessage>>& groups);
// One destination: read from the current group, written as one group.
void readPluginDestination(UKeyInStream& in, umessage& destination);
void writePluginDestination(UKeyOutStream& out, const umessage& destination);

// The session record as text, one "label:value" line per field, for the
// trace of the plug-in messages.
void dumpPluginSession(const PluginData& plugin, std::ostream& out);

// The report file of a plug-in is read only up to this size.
constexpr std::uint64_t kMaxPluginReportBytes = 256ull << 20;

// Reads the plug-in's report file (the placed graphics of the layout) into
// the report record; it never throws. fillPluginReport unless a test sets
// another; null leaves the report empty.
using PluginReportReader = void (*)(std::istream& file, umessage& report);
void setPluginReportReader(PluginReportReader reader);
