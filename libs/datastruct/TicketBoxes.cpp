// Values derived from a ticket: operator, style and the boxes of its
// destinations (points, centred on the origin).
#include "datastruct/TicketRecord.h"

#include <cmath>

namespace {

// A missing value and an infinite or NaN one both count as 0, so one bad number cannot spread
// through the sums and unions of computeTicketBoxes.
double numberAt(const umessage& message, const ustring& key, uint64_t index) {
    double value = message.double_or(key, index, 0.0);
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

ustring ticketOperatorName(const umessage* ticket) {
    ustring name;
    if (ticket)
        ticket->get_string("operator", 0, name);
    return name;
}

ustring ticketFirstDestinationStyle(const umessage* ticket) {
    umessage first;
    if (!ticket || !ticket->get_message_at("destinations", 0, first))
        return ustring();
    ustring style;
    first.get_string("style", 0, style);
    return style.empty() ? ustring("process") : style;
}

TicketBoxes computeTicketBoxes(const umessage* ticket) {
    TicketBoxes boxes;
    uint64_t count = 0;
    if (!ticket || !ticket->value_count("destinations", count))
        return boxes;
    for (uint64_t i = 0; i < count; ++i) {
        umessage destination;
        if (!ticket->get_message_at("destinations", i, destination))
            continue;
        const double width = numberAt(destination, "width", 0);
        const double depth = numberAt(destination, "depth", 0);
        // Centred on the origin: width 200 and depth 100 give x -100, y -50, width 200, height
        // 100.
        const tsu::Rect2D trim(-width / 2, -depth / 2, width, depth);
        if (boxes.trim.is_unset())
            boxes.trim = trim;
        else
            boxes.trim.unite(trim);
        boxes.trim.snap_1024();

        double b[4], t[4];
        bool anyBleed = false, anyIndent = false;
        for (int k = 0; k < 4; ++k) {
            b[k] = numberAt(destination, "bleed", k);
            t[k] = numberAt(destination, "typeIndent", k);
            anyBleed = anyBleed || b[k] != 0;
            anyIndent = anyIndent || t[k] != 0;
        }
        if (anyBleed) {
            // Values 0 and 2 widen the box at low and high x, 3 and 1 at low and high y. With the
            // trim above, a bleed of 9, 6, 9, 3 gives x -109, y -53, width 218, height 109.
            const tsu::Rect2D bleed(trim.x - b[0], trim.y - b[3], trim.width + b[0] + b[2],
                                    trim.height + b[3] + b[1]);
            // Trims are united but bleeds are intersected, which keeps only the area shared by the
            // destinations that have a bleed; one with four zeros takes no part.
            if (boxes.bleed.is_unset())
                boxes.bleed = bleed;
            else
                boxes.bleed.intersect(bleed);
            boxes.bleed.snap_1024();
        }
        if (anyIndent) {
            // The same side order, but inwards: indents of 10, 5, 10, 5 turn the trim above into x
            // -90, y -45, width 180, height 90.
            const tsu::Rect2D area(trim.x + t[0], trim.y + t[3], trim.width - t[0] - t[2],
                                   trim.height - t[3] - t[1]);
            if (boxes.typeArea.is_unset())
                boxes.typeArea = area;
            else
                boxes.typeArea.unite(area);
            boxes.typeArea.snap_1024();
        }
    }
    // Without a bleed on any destination the united trim stands in. The type area has no such
    // fallback and stays unset.
    if (boxes.bleed.is_unset())
        boxes.bleed = boxes.trim;
    return boxes;
}
