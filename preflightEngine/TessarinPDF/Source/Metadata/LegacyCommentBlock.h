// The legacy comment block written into every post-processed output: the
// outcome of the accepted preflight as "%ZVN", "%%TS" and "%MVSharedData:"
// lines that earlier tools read (and LegacyComments reads back): version,
// job style, operator, destinations with their shared data and user fields,
// the first page's boxes, printer marks and the problems as warnings.
#pragma once

#include "utils/geom/Rect2D.h"
#include "utils/geom/UUnits.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"
#include "utils/time/UDateTime.h"

#include <functional>
#include <vector>

struct LegacyBlockInput {
    ustring appVersion;               // context "AppVersion"
    ustring dbVersion;                // context "DBVersion"
    const umessage* ticket = nullptr; // the run's ticket copy
    UDateTime runTime;
    Rect2D firstPageTrim;  // unset when the page gives none
    Rect2D firstPageBleed; // unset when the page gives none
    double printerMarksSize = 0;
    double printerMarksOffset = 0;
    bool softProofAccepted = false;
    const umessage* checkReport = nullptr; // its "problems"
    // Problems left out of this output (those of other pages in a split).
    std::function<bool(const umessage&)> skipProblem;
    UUnits unit{UUnits::kMillimetres};
};

std::vector<ustring> BuildLegacyCommentBlock(const LegacyBlockInput& inInput);

// The colour-style label of the ticket's job style, long ("3:Process") or
// short ("Process").
ustring ColourStyleLabel(const umessage* inTicket, bool inShort);
// 2024-02-07 gives 7-Feb-2024; empty when the text is no ISO date.
ustring FormatLegacyDate(const ustring& inIsoDate);
// Each comma-separated date converted, joined with commas.
ustring FormatLegacyDateList(const ustring& inIsoDates);
// A composed text with its composed arguments expanded, recursively.
ustring ExpandComposedText(const umessage& inComposed);
