// SPdfPageContext: copying the page context.
#include "Gfx/Gfx_Core/SPdfPageContext.h"

std::unique_ptr<SPdfContext> SPdfPageContext::Clone() const {
    return std::make_unique<SPdfPageContext>(*this);
}
