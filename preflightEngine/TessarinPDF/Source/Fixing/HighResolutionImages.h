// Resampling the images that a collection of placements shows above a
// resolution, each image once.
#pragma once

#include <cstdint>

class ImagePlacements;
class ResampleSession;

// Resizes every image whose lowest effective resolution over all its
// placements (rounded, horizontal and vertical) is above inTargetPpi to
// the size that gives inTargetPpi there; true when an image was resized.
// A failed or throwing resize is logged and the next image is tried; the
// thread's interruption point follows every attempt. Nothing is resized
// when the collection is incomplete or the target is not above 0.
// The resizes share ioSession when one is given (its buffers and times),
// else a session of their own.
bool ResizePlacedImages(const ImagePlacements& inPlacements, int32_t inTargetPpi, bool inJPEG,
                        ResampleSession* ioSession = nullptr);
