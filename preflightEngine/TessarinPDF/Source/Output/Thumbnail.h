// The preview of an output file stored in its XMP packet: the first page
// drawn at 36 pixels per inch in Adobe RGB (1998), as a JPEG of quality 75.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"

// Fills the record with "size" (width, height in pixels) and "data" (the
// JPEG in base64), both or neither: a page that cannot be drawn leaves it
// empty, with a warning in the log.
void RenderThumbnail(const UFileSpecCore& inFile, umessage& ioRecord);

// Starts the renderer the next RenderThumbnail takes over
// (APDFLAPI/StartedRenderers.h), for a caller that knows a post-processing
// follows: its start-up then overlaps the caller's work. Its handle, 0 when
// none was started.
uint64_t StartThumbnailRendererAhead();

// Replaces the renderer that RenderThumbnail runs (tests, and benchmarks
// that time post-processing without its renders); null restores it.
void SetThumbnailRendererForTesting(void (*inRender)(const UFileSpecCore&, umessage&));
