// What the page-box analyser needs to know of the job: the resolved check
// settings of a few keys, and the ticket's boxes and destinations. The
// engine above this library owns both (its settings list and its ticket
// wrapper) and hands them in through these interfaces; tests give fakes.
//
// Everything answered here comes from profiles and tickets made outside the
// program, so the analyser checks every number it is given before it uses
// it (see FBI.h).
#pragma once

#include "utils/geom/Rect2D.h"
#include "utils/string/ustring.h"

#include <cstdint>

// The resolved setting of one check key: an empty name when the key has no
// setting. note and warn are the two limit values, each with its own
// not-set flag; severity 1 means the check is ignored.
struct PageBoxSetting {
    ustring name;
    bool fix = false;
    double note = 0;
    bool noteNotSet = true;
    double warn = 0;
    bool warnNotSet = true;
    int32_t severity = 0;

    bool HasName() const { return !name.empty(); }
    bool HasNoteAndWarn() const { return !noteNotSet && !warnNotSet; }
};

// The job ticket as seen by the box checks.
class PageBoxTicket {
  public:
    virtual ~PageBoxTicket() = default;

    // The trim, bleed and type-area boxes the destinations ask for; unset
    // when the ticket gives none.
    virtual Rect2D getTrimBox() const = 0;
    virtual Rect2D getBleedBox() const = 0;
    virtual Rect2D getTypeAreaBox() const = 0;
    // The number of destinations (0 when the ticket lists none).
    virtual uint64_t destinationCount() const = 0;
    // Destination i's "printerMarkOffset" and "printerMarkSize" in points;
    // 0 when absent.
    virtual double printerMarkOffset(uint64_t inDestination) const = 0;
    virtual double printerMarkSize(uint64_t inDestination) const = 0;
};

// The check settings of the run, through which the ticket is also reached.
class PageBoxSettings {
  public:
    virtual ~PageBoxSettings() = default;

    // The setting of the check key; the empty record when there is none.
    virtual PageBoxSetting getSetting(const ustring& inKey) = 0;
    // The run's ticket; null when the run has none.
    virtual const PageBoxTicket* ticket() const = 0;
};
