// What opening a file needs besides the document: the page boxes of the
// opened PDF, the destination of a default ticket built from them, and the
// ticket files of the job-ticket hot folder.
#pragma once

#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

#include <array>

// A page box as the "pdf" engine reports it: left, bottom, width and
// height in points.
struct PageBox {
    double left = 0;
    double bottom = 0;
    double width = 0;
    double height = 0;

    // From the engine's four numbers (left, bottom, width, height).
    static PageBox fromEngine(const double values[4]);
    // No area: a width or height of 0, or a value that is not a finite
    // number (a damaged file).
    bool empty() const;
    double right() const { return left + width; }
    double top() const { return bottom + height; }
};

// The bleed of a default ticket: the horizontal margin h between the inner
// and the outer box (left and right) and the vertical one v (top and
// bottom). Found only when both boxes have an area, the inner box lies
// within the outer one, the left margin equals the right one and the top
// margin the bottom one. Margins count as equal when they differ by no
// more than 1/256 pt: the engine rounds each coordinate to 1/1024 pt, and
// that rounding must not turn a bleed the file writes even into an uneven
// one.
bool symmetricBleed(const PageBox& outer, const PageBox& inner, double& h, double& v);

// The one destination of a default ticket: "identifier", then "width" and
// "depth" (the inner box's size) when the inner box has an area, and
// "bleed" (h, v, h, v) when symmetricBleed finds one.
umessage defaultTicketDestination(const PageBox& outer, const PageBox& inner,
                                  const ustring& identifier);

// The names a hot-folder ticket may have, tried in this order after the
// input's name without extension.
inline constexpr std::array<const char*, 4> kHotFolderTicketSuffixes = {"", ".tsticket", ".xml",
                                                                        ".tic"};

// The first of name + suffix in the folder (suffixes in the order above)
// that is a file reading as a well-formed ticket, read into outTicket with
// its operator dropped. A candidate that is missing, is not a regular file
// (a folder, a named pipe, a device), cannot be read or is not a ticket
// passes the search on to the next suffix. False, with outTicket
// unchanged, when none reads or the folder does not exist.
bool readHotFolderTicket(const UFileSpecCore& folder, const ustring& name, WTicketT& outTicket);

// Reads a ticket file; false for a missing, unreadable or not regular file
// and for one that is not a well-formed ticket (never throws, never
// blocks). outTicket changes only on success.
bool readTicketFromFile(const UFileSpecCore& path, WTicketT& outTicket);
