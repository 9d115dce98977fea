// PlacedGraphicsChecks: what the reader of a layout plug-in's report of
// placed graphics needs of the checks of a run. The checks, their settings
// and the problem list live in the engine above the analysis library; the
// engine implements this interface over them, and the tests fake it.
//
// Whether a problem is recorded at all (its check enabled, its severity) and
// the problem texts are decided by the implementation, not by the reader.
#pragma once

#include "Analyse/ICCProfileIdentity.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <string_view>

class BDocumentStructure;
class BFont;
class BPageItem;

class PlacedGraphicsChecks {
  public:
    // The details variant of a font problem whose type is unknown while
    // the known font types are checked but the unknown type is ignored.
    static constexpr int32_t kUnknownFontTypeOverride = 3;

    virtual ~PlacedGraphicsChecks() = default;

    // The run's document structure: the reader adds items and fonts to it.
    virtual BDocumentStructure& Structure() = 0;

    // ---- check settings ---------------------------------------------------------
    // The severity of the check's setting (1 is ignore); false when the key
    // has no setting in this run.
    virtual bool SettingSeverity(std::string_view inKey, int32_t& outSeverity) const = 0;
    // The run's colour style ("mono" for a grey-only job).
    virtual ustring ColourStyle() const = 0;
    // The run's process profile: the grey profile for "mono", else CMYK.
    virtual ICCProfileIdentity ProcessProfile() const = 0;

    // ---- problem list -------------------------------------------------------------
    virtual void ReportSimpleProblem(std::string_view inKey, BPageItem& inItem) = 0;
    // The problem with a detail text (a file path or name).
    virtual void ReportProblem(std::string_view inKey, BPageItem& inItem,
                               const ustring& inDetail) = 0;
    // A problem on a font; the font's name is the detail text.
    virtual void ReportFontProblem(std::string_view inKey, BFont& inFont, const ustring& inFontName,
                                   int32_t inDetailsVariant) = 0;
    virtual void ReportDocumentProblem(std::string_view inKey) = 0;
    // Judges the resolution (pixels per inch) against the settings of the
    // two keys and records the problem that results on the item.
    virtual void CheckPlacedResolution(BPageItem& inItem, std::string_view inTooLowKey,
                                       std::string_view inTooHighKey, double inResolution,
                                       const ustring& inFileName) = 0;
};
