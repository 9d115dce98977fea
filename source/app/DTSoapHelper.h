// DTSoapHelper: one session with the job-list service, as the document
// controller uses it to report finished jobs. The job-list client provides
// the real session and installs its maker with setDTSoapSessionFactory;
// until one is installed no session can be opened and nothing is reported.
//
// A session is opened with the service user's two credential parts and the
// installation identifier and ended by its destructor. Its calls may throw;
// the caller decides what a failure means.
#pragma once

#include "utils/string/ustring.h"

#include <functional>
#include <memory>

class DTSoapHelper {
  public:
    // Ends the session.
    virtual ~DTSoapHelper() = default;
    // Marks the job of the key as in progress, or (inProgress false) as
    // complete: the service request SetInProgress with "isComplete" the
    // negation of inProgress.
    virtual void SetInProgress(const ustring& jobKey, bool inProgress) = 0;
    // Ends a call that waits on the network, from another thread; the
    // session's later calls fail at once. Nothing here.
    virtual void CloseSocket() {}
};

// Opens a session; may throw.
using DTSoapSessionFactory = std::function<std::unique_ptr<DTSoapHelper>(
    const ustring& firstPart, const ustring& secondPart, const ustring& installationId)>;

// Installs the maker of sessions and answers the previous one.
DTSoapSessionFactory setDTSoapSessionFactory(DTSoapSessionFactory factory);

// A new session through the installed maker; null when none is installed.
std::unique_ptr<DTSoapHelper> openDTSoapSession(const ustring& firstPart, const ustring& secondPart,
                                                const ustring& installationId);
