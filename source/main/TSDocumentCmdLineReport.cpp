// The command-line document's report: the exit code it stands for.
#include "main/TSDocumentCmdLine.h"

#include <ostream>

int TSDocumentCmdLine::writeReport(std::ostream&, bool) const {
    const umessage& report = fixReport.empty() ? checkReport : fixReport;
    ustring text;
    return report.get_string("error", 0, text) || report.get_string("exception", 0, text) ? -1 : 0;
}
