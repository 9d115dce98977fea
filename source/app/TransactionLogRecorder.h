// The job recorder of the program: a document closed in state 15 or 19 is
// written into the job transaction log (app/JobTransactionLog.h) with the
// service user record of the database reader, the document's ticket, its
// first output file name and whether it was discarded. The application
// controller installs it at start-up (setJobRecorder).
#pragma once

#include "app/TSDocument.h"

// The recorder. It throws what JobTransactionLog::recordDocument throws
// ("cannot get db lock"); the document drops it. A null reader records
// nothing.
JobRecorder transactionLogRecorder();
