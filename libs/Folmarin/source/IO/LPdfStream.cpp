/*
 * Turns a non-zero status of the virtual Read or Write into a raised error; the count they report
 * stays in a local, so callers never see a short transfer.
 */
#include "IO/LPdfStream.h"

#include "Base/UPdfDebugging.h"

int LPdfStream::ReadBlock(void* outBuffer, int64_t inLength) {
    int64_t length = inLength;
    int status = Read(outBuffer, length);
    if (status != 0)
        UPdfDebugging::ThrowStatus(status, "LPdfStream::ReadBlock", __FILE__, __LINE__);
    return status;
}

int LPdfStream::WriteBlock(const void* inBytes, int64_t inLength) {
    int64_t length = inLength;
    int status = Write(inBytes, length);
    if (status != 0)
        UPdfDebugging::ThrowStatus(status, "LPdfStream::WriteBlock", __FILE__, __LINE__);
    return status;
}
