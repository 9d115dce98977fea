// SPdfContext: where a piece of content lives (a page, form XObject, tiling
// pattern, image...). Contexts nest: each knows the context of the content
// that draws it, its parent, which it borrows and never frees; the parent
// must outlive the context and its clones. The kinds derive from this base
// and say what they are through GetContextType.
#pragma once

#include "Support/Error/PdfFourCC.h"

#include <cstdint>
#include <memory>

class SPdfContext {
  public:
    static constexpr uint32_t kContextUnknown = uint32_t(PdfFourCC("unkn"));

    explicit SPdfContext(SPdfContext* inParent = nullptr) : mParent(inParent) {}
    SPdfContext(const SPdfContext& inOther) = default;
    SPdfContext& operator=(const SPdfContext&) = delete;
    virtual ~SPdfContext();

    // A new context of the same kind, payload and parent.
    virtual std::unique_ptr<SPdfContext> Clone() const;
    virtual uint32_t GetContextType() const { return kContextUnknown; }

    SPdfContext* GetParent() const { return mParent; }

  private:
    SPdfContext* mParent;
};
