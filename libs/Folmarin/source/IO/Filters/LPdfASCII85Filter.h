// LPdfASCII85Filter ("ASCII85Decode", inline "A85"): groups of five base-85
// digits ("!" to "u") for four bytes, "z" for four zero bytes, "~>" at the
// end. Decoding skips white space between digits; a short last group stands
// for one byte fewer than its digits; the end of the input without "~>" ends
// the data like "~". The encoder breaks lines after 65 characters.
#pragma once

#include "IO/Filters/LPdfFilter.h"

class LPdfASCII85Filter : public LPdfFilter {
  public:
    explicit LPdfASCII85Filter(LPdfPDFStream* inStream);

    std::unique_ptr<LPdfFilter> Clone(LPdfPDFStream* inStream) const override;
    void ResetFilter(bool inWrite) override;
    bool IsCompactEncoding() const override { return false; }
    bool CanReencode() const override { return true; }
    bool IsImplemented() const override { return true; }
    std::string GetFilterName(bool inInlineName) const override;
    bool FillBuffer() override;
    bool PurgeBuffer() override;
    bool FinishOutput() override;
    int64_t GetBufferSizeSelf() override { return 4; }

  private:
    // The next digit from below, or -1 at "~" or at the end of the input
    // (which end the data).
    int ReadChar();

    uint8_t mGroup[4] = {};
    int64_t mColumn = 0; // characters on the current line
    bool mWriteStarted = false;
};
