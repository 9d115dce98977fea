#include "app/OpeningTickets.h"

#include "ticketHandling/TicketFiles.h"
#include "utils/log/Logger.h"

#include <cmath>
#include <exception>
#include <memory>

namespace {

// The engine gives box coordinates on a grid of 1/1024 pt, so margins that
// the file writes equal may come out a few grid steps apart; a difference
// of 1/256 pt (about 1.4 micrometres) is far below any bleed meant to be
// uneven.
constexpr double kMarginTolerance = 1.0 / 256;

bool sameMargin(double a, double b) {
    return std::fabs(a - b) <= kMarginTolerance;
}

// A name that stays one entry of the hot folder: no separator, not a step
// up or the folder itself.
bool isPlainEntryName(const ustring& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name.str())
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

} // namespace

PageBox PageBox::fromEngine(const double values[4]) {
    return PageBox{values[0], values[1], values[2], values[3]};
}

bool PageBox::empty() const {
    if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(width) ||
        !std::isfinite(height) || !std::isfinite(right()) || !std::isfinite(top()))
        return true;
    return width == 0 || height == 0;
}

bool symmetricBleed(const PageBox& outer, const PageBox& inner, double& h, double& v) {
    if (outer.empty() || inner.empty())
        return false;
    const double left = inner.left - outer.left;
    const double right = outer.right() - inner.right();
    const double top = outer.top() - inner.top();
    const double bottom = inner.bottom - outer.bottom;
    if (!sameMargin(left, right) || !sameMargin(top, bottom))
        return false;
    // An inner box reaching beyond the outer one has no bleed at all; a
    // negative bleed would ask the check for a page smaller than its trim.
    if (left < -kMarginTolerance || top < -kMarginTolerance)
        return false;
    h = std::fabs(left) <= kMarginTolerance ? 0.0 : left;
    v = std::fabs(top) <= kMarginTolerance ? 0.0 : top;
    return true;
}

umessage defaultTicketDestination(const PageBox& outer, const PageBox& inner,
                                  const ustring& identifier) {
    umessage destination;
    destination.add_string("identifier", identifier);
    if (!inner.empty()) {
        destination.append<double>("width", umessage_details::type_double, std::fabs(inner.width));
        destination.append<double>("depth", umessage_details::type_double, std::fabs(inner.height));
    }
    double h = 0;
    double v = 0;
    if (symmetricBleed(outer, inner, h, v))
        for (double value : {h, v, h, v})
            destination.append<double>("bleed", umessage_details::type_double, value, true);
    return destination;
}

bool readTicketFromFile(const UFileSpecCore& path, WTicketT& outTicket) {
    // Opened once, and read only as a regular file: a named pipe or device
    // among the candidates would block the reader.
    WTicketT read(std::make_shared<umessage>());
    try {
        if (readTicketFileAt(path, read, true) != TicketFileRead::read)
            return false;
    } catch (const std::exception& e) {
        TS_LOG_WARN("readTicketFromFile")
            << "not a ticket: " << path.path_text() << ": " << e.what();
        return false;
    }
    outTicket = read;
    return true;
}

bool readHotFolderTicket(const UFileSpecCore& folder, const ustring& name, WTicketT& outTicket) {
    if (!isPlainEntryName(name) || !folder.is_directory())
        return false;
    for (const char* suffix : kHotFolderTicketSuffixes) {
        UFileSpecCore candidate = folder;
        if (!candidate.append(name + suffix))
            continue;
        if (readTicketFromFile(candidate, outTicket))
            return true;
    }
    return false;
}
