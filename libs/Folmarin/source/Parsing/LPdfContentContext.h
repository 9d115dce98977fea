// What the content parser asks of the context of the content it reads (a
// page, form XObject or tiling pattern): the colour spaces of its resources,
// through which an inline image may name its colour space. The content
// contexts of the graphics layer implement it.
#pragma once

#include <cstdint>
#include <string>

class LPdfContentResources {
  public:
    virtual ~LPdfContentResources() = default;
    // The colour space inName of the resources' ColorSpace dictionary (the
    // device families by their names too): true with its number of colour
    // components (0 when it cannot tell); false when there is no such space.
    virtual bool FetchColorSpaceComponents(const std::string& inName, int32_t& outCount) = 0;
};

class LPdfContentContext {
  public:
    virtual ~LPdfContentContext() = default;
    // The content's resources; null when it has none.
    virtual LPdfContentResources* GetContentResources() = 0;
};
