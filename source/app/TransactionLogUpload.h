// Delivery of the job transaction log to the transaction service (the
// configuration value TXURL) after a committed database synchronisation.
//
// Under the database lock file the log ".TransactionLog" is only moved to
// ".TransactionLog.sending" (or, when an earlier delivery failed and that
// file is still there, its records are added to it), so documents closing
// during the network exchange append to a new log instead of waiting for
// the lock. The records of ".TransactionLog.sending" are unscrambled into
// the packet "<user ID>-<YYYYMMDDhhmmss>.tst" in the data folder and posted
// as the multipart form field "FILE1"; only a 2xx reply removes the file.
// Bytes after a damaged record length are not sent: on delivery they are
// kept in ".TransactionLog.damaged" (or a numbered sibling).
//
// Never throws and shows nothing; every failure leaves the records for the
// next synchronisation. The packet file is always removed.
#pragma once

#include "tsdb/source/DBRecords.h"
#include "utils/string/ustring.h"

void uploadTransactionLog(const DBUser& user) noexcept;

// The user ID as one plain file-name component: '/', '\', control
// characters and a leading '.' become '_'; an empty ID becomes "_".
ustring transactionPacketUserName(const ustring& userID);
