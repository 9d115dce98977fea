/*
 * Turns a closed document into one transaction log record; the user is held in a local because the
 * log object is given its address.
 */
#include "app/TransactionLogRecorder.h"

#include "app/JobTransactionLog.h"
#include "tsdb/source/TSDBReader.h"

JobRecorder transactionLogRecorder() {
    return [](TSDocument& document, const std::shared_ptr<TSDBReader>& reader, bool discarded) {
        if (!reader)
            return;
        const DBUser user = reader->getUser();
        JobTransactionLog transaction(&user, document.ticket, document.firstOutputFileName(),
                                      discarded);
        transaction.recordDocument();
    };
}
