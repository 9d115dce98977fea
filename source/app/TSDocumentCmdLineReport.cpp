// The command-line document's report, through the report writer.
#include "app/CommandLineReport.h"
#include "app/TSDocumentCmdLine.h"

#include <ostream>

int TSDocumentCmdLine::writeReport(std::ostream& out, bool detailed) const {
    return ::writeReport(out, checkReport, fixReport, inputFile.name(true), detailed);
}
