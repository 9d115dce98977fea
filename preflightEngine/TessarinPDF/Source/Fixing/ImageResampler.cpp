// Not built yet: no image is replaced.
#include "Fixing/ImageResampler.h"

bool ResizeImage(LPdfImage&, double, double, bool) {
    return false;
}
