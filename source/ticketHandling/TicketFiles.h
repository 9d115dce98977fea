// Ticket files: the sister product's job bag, AdsML/GWG ad tickets, and the
// program's own record (the ticket umessage as JSON, or in binary form).
// The format is recognised from the content, never from a file name.
#pragma once

#include "ticketHandling/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <iosfwd>

// The largest ticket text read: a ticket file, dropped ticket data or a job's
// ticket from the job list above it is refused unread.
inline constexpr std::uint64_t kMaxTicketBytes = 16ull * 1024 * 1024;

// Tries the job bag, then AdsML/GWG, then the own record. On success the
// wrapper takes the new ticket and the answer is MakeTicketWellFormed of it
// (an ill-formed ticket is handed over all the same). When no reader accepts
// the stream the wrapper is unchanged and the answer is false. dropOperator
// removes the ticket's own "operator". A malformed user fields file throws
// from here.
bool readTicketFile(std::istream& input, WTicketT& ticket, bool dropOperator);
// readTicketFile on the file at path. The file is opened once and read
// only when the opened file is a regular file (a named pipe, a device or a
// folder is refused at once, also behind a symbolic link) of at most
// kMaxTicketBytes, so what is checked is what is read.
enum class TicketFileRead { read, notTicket, cannotOpen, tooLarge };
TicketFileRead readTicketFileAt(const UFileSpecCore& path, WTicketT& ticket, bool dropOperator);
// Writes a copy without the transient keys as JSON and a line end; false,
// writing nothing, for an ill-formed ticket or one holding an infinite or
// NaN number anywhere (such a file would not read back).
bool writeTicketFile(std::ostream& output, const WConstTicketT& ticket);
// Removes "exported" from every destination and "bookingMatched".
void stripTransientTicketKeys(umessage& ticket);

// Which reader accepted the stream (for tools that report it).
enum class TicketFormat { none, jobBag, adTicket, record };
TicketFormat readTicketStream(std::istream& input, umessage& ticket);
const char* ticketFormatName(TicketFormat format);
