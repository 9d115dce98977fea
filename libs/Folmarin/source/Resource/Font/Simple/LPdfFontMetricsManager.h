// LPdfFontMetricsManager: the per-document cache of the AFM metrics of the
// standard 14 fonts, by font name. Owned by the document; the metrics it
// holds are its own and go with it.
#pragma once

#include "utils/string/ustring.h"

#include <map>
#include <memory>

class LPdfFontMetricsMap;
class LPdfPDFDoc;

class LPdfFontMetricsManager {
  public:
    explicit LPdfFontMetricsManager(LPdfPDFDoc* inDoc);
    ~LPdfFontMetricsManager();
    LPdfFontMetricsManager(const LPdfFontMetricsManager&) = delete;
    LPdfFontMetricsManager& operator=(const LPdfFontMetricsManager&) = delete;

    // Drops every loaded metrics.
    void Clear();

    LPdfPDFDoc* GetDoc() const { return mDoc; }

  private:
    LPdfPDFDoc* mDoc;
    // Held through shared_ptr so that this header needs no definition of the
    // metrics class; nothing outside the manager shares them.
    std::map<ustring, std::shared_ptr<LPdfFontMetricsMap>> mMetrics;
};
