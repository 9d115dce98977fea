// SPdfContext: the base of the content contexts.
#include "Gfx/Gfx_Core/SPdfContext.h"

SPdfContext::~SPdfContext() = default;

std::unique_ptr<SPdfContext> SPdfContext::Clone() const {
    return std::make_unique<SPdfContext>(*this);
}
