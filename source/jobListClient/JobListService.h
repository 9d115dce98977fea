// The job-list web service as the stub generator reads it: one service,
// document/literal, SOAP 1.2 on the wire, every element in the service
// namespace. The build runs "soapcpp2 -2 -C -j" over this file and compiles
// the client proxy TessarinSoapProxy and the serialisers it writes.

//gsoap ns1 service name: TessarinSoap
//gsoap ns1 service namespace: http://joblist.tessarin-software.invalid/
//gsoap ns1 service location: http://joblist.tessarin-software.invalid/Dovetrack/tessarin.asmx
//gsoap ns1 service style: document
//gsoap ns1 service encoding: literal
//gsoap ns1 schema namespace: http://joblist.tessarin-software.invalid/
//gsoap ns1 schema elementForm: qualified
//gsoap ns1 schema attributeForm: unqualified

#import "stlvector.h"

// A decimal travels as its text; it is read without validation.
typedef std::string xsd__decimal;

// One job of the list.
class ns1__Job {
  public:
    std::string* key 0;
    std::string* assignee 0;
    std::string* status 0;
    std::string* advertiser 0;
    std::string* description 0;
    std::string* destination 0;
    std::string* pubDate 0;
    std::string* modDate 0;
    std::string* tsserial 0;
    std::string* tsname 0;
    std::string* productionkey 0;
    std::string* section 0;
    std::string* style 0;
    std::string* size 0;
    xsd__decimal height 1;
    xsd__decimal width 1;
    std::string* brand 0;
    std::string* materialdeadline 0;
    std::string* insertionNo 0;
};

class ns1__ArrayOfJob {
  public:
    std::vector<ns1__Job> Job 0;
};

class _ns1__GetJobTicket {
  public:
    std::string* firstPart 0;
    std::string* secondPart 0;
    std::string* tessarinID 0;
    std::string* TicketID 0;
};

class _ns1__GetJobTicketResponse {
  public:
    std::string* GetJobTicketResult 0;
};

class _ns1__GetAllJobs {
  public:
    std::string* firstPart 0;
    std::string* secondPart 0;
    std::string* tessarinID 0;
    bool showOnlyMyJobs 1;
};

class _ns1__GetAllJobsResponse {
  public:
    ns1__ArrayOfJob* GetAllJobsResult 0;
};

class _ns1__SetInProgress {
  public:
    std::string* id 0;
    std::string* firstPart 0;
    std::string* secondPart 0;
    std::string* tessarinID 0;
    bool isComplete 1;
};

class _ns1__SetInProgressResponse {
  public:
    bool SetInProgressResult 1;
};

class _ns1__Reset {
  public:
    std::string* id 0;
    std::string* firstPart 0;
    std::string* secondPart 0;
    std::string* tessarinID 0;
};

class _ns1__ResetResponse {
  public:
    std::string* ResetResult 0;
};

class _ns1__GetLastUpdate {
  public:
    std::string* firstPart 0;
    std::string* secondPart 0;
    std::string* tessarinID 0;
};

class _ns1__GetLastUpdateResponse {
  public:
    std::string* GetLastUpdateResult 0;
};

//gsoap ns1 service method-protocol: GetJobTicket SOAP
//gsoap ns1 service method-style: GetJobTicket document
//gsoap ns1 service method-encoding: GetJobTicket literal
//gsoap ns1 service method-action: GetJobTicket http://joblist.tessarin-software.invalid/GetJobTicket
int __ns1__GetJobTicket(_ns1__GetJobTicket* ns1__GetJobTicket,
                        _ns1__GetJobTicketResponse& ns1__GetJobTicketResponse);

//gsoap ns1 service method-protocol: GetAllJobs SOAP
//gsoap ns1 service method-style: GetAllJobs document
//gsoap ns1 service method-encoding: GetAllJobs literal
//gsoap ns1 service method-action: GetAllJobs http://joblist.tessarin-software.invalid/GetAllJobs
int __ns1__GetAllJobs(_ns1__GetAllJobs* ns1__GetAllJobs,
                      _ns1__GetAllJobsResponse& ns1__GetAllJobsResponse);

//gsoap ns1 service method-protocol: SetInProgress SOAP
//gsoap ns1 service method-style: SetInProgress document
//gsoap ns1 service method-encoding: SetInProgress literal
//gsoap ns1 service method-action: SetInProgress http://joblist.tessarin-software.invalid/SetInProgress
int __ns1__SetInProgress(_ns1__SetInProgress* ns1__SetInProgress,
                         _ns1__SetInProgressResponse& ns1__SetInProgressResponse);

//gsoap ns1 service method-protocol: Reset SOAP
//gsoap ns1 service method-style: Reset document
//gsoap ns1 service method-encoding: Reset literal
//gsoap ns1 service method-action: Reset http://joblist.tessarin-software.invalid/Reset
int __ns1__Reset(_ns1__Reset* ns1__Reset, _ns1__ResetResponse& ns1__ResetResponse);

//gsoap ns1 service method-protocol: GetLastUpdate SOAP
//gsoap ns1 service method-style: GetLastUpdate document
//gsoap ns1 service method-encoding: GetLastUpdate literal
//gsoap ns1 service method-action: GetLastUpdate http://joblist.tessarin-software.invalid/GetLastUpdate
int __ns1__GetLastUpdate(_ns1__GetLastUpdate* ns1__GetLastUpdate,
                         _ns1__GetLastUpdateResponse& ns1__GetLastUpdateResponse);
