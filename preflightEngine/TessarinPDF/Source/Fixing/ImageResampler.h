// Resampling one image XObject to a smaller pixel size, written back as JPEG
// or Flate data.
#pragma once

class LPdfImage;

// True when the image was replaced by one of inWidth x inHeight pixels.
bool ResizeImage(LPdfImage& ioImage, double inWidth, double inHeight, bool inJPEG);
