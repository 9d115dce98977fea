// A document whose decoded-size limit is small, so that tests pass it with
// little data: streams that decode to more than kLimit bytes are cut as the
// files the program opens cut theirs at a limit that depends on their size
// and is never below kPdfDefaultDecodedSizeCap.
#pragma once

#include "Document/LPdfPDFDoc.h"

#include <cstdint>

namespace testsupport {

class SmallLimitDocument : public LPdfPDFDoc {
  public:
    static constexpr int64_t kLimit = int64_t(1) << 20;
    int64_t GetDecodedSizeCap() const override { return kLimit; }
};

} // namespace testsupport
