// The walk over a tiling pattern's cell: the page walk's dispatch applied to
// the pattern's content with the pattern's resources, so that what the cell
// draws becomes page items of the page that paints with the pattern.
//
// The cell shares the run's context with the walk that met the pattern: one
// image counter, one bound on the commands walked for the page, and one
// chain of the forms and patterns the walk is inside, so a cell that paints
// with its own pattern (directly or through other patterns and forms) is
// skipped and noted, as a form that invokes itself is.
#pragma once

#include <string>

class LPdfTilingPattern;
class PageAnalysisHandlers;
namespace FM {
class GraphicState;
}

// Walks the cell's content under inPath (the pattern's resource name), its
// items numbered from 0; skipped (and noted as an unknown object) when the
// pattern is on the walk's path already or nested too deep.
void AnalysePatternContent(FM::GraphicState& ioTracker, const std::string& inPath,
                           LPdfTilingPattern& inPattern, PageAnalysisHandlers& ioHandlers);

// The cell as the content painting with the pattern sees it: starts from the
// state that content began with under the pattern's Matrix, walks it with
// AnalysePatternContent and ends the cell's state again.
void AnalysePatternCell(FM::GraphicState& ioTracker, const std::string& inPath,
                        LPdfTilingPattern& inPattern, PageAnalysisHandlers& ioHandlers);
