// Setting the fields of a page item of the plug-in's report: each setter
// replaces what the item held under the name, so a probe that runs after
// the plug-in's values (or after another probe) leaves one value per field.
#pragma once

#include "utils/record/umessage.h"

#include <cstdint>

namespace placeditem {

void setString(umessage& item, const ustring& name, const ustring& value);
void setBool(umessage& item, const ustring& name, bool value);
void setInt(umessage& item, const ustring& name, std::int32_t value);
// "originalSize": width and height in pixels, clamped to 32 bits.
void setSize(umessage& item, std::int64_t width, std::int64_t height);
// "originalRes": pixels per inch across and down.
void setResolution(umessage& item, double x, double y);
// Adds the bits to the item's "knowables".
void addKnowables(umessage& item, std::int32_t bits);

} // namespace placeditem
