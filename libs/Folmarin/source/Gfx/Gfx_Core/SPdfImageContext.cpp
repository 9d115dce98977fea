// SPdfImageContext: copies share the image.
#include "Gfx/Gfx_Core/SPdfImageContext.h"

#include "Resource/XObjects/LPdfImage.h"

// Clones through the copy constructor, which adds an owner to the image and keeps the same
// borrowed parent.
SPdfImageContext::~SPdfImageContext() = default;

std::unique_ptr<SPdfContext> SPdfImageContext::Clone() const {
    return std::make_unique<SPdfImageContext>(*this);
}
