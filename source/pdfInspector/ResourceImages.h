// The 18 × 18 images of the inspector's resources: colour spaces, colour
// swatches, shadings, patterns, font types and problem severities. Every
// image is 32-bit ARGB (not premultiplied), cleared to transparent before
// drawing; "the border" is a one-pixel black outline over pixels 1 to 16.
// GUI thread only: the file images are kept in a cache that is not locked.
#pragma once

#include "app/AnalysisRecord.h"

#include <QImage>

constexpr int kResourceImageSize = 18;

// The resource image of that file name ("rgbColour.png"), loaded once per
// process; a file that is missing or unreadable gives a null image (and is
// tried again on the next call). Without the ".png" file, its ".svg"
// namesake is drawn at 18 × 18.
QImage cachedResourceImage(const QString& fileName);

// A colour space's image (its default space's unless ignoreDefault).
QImage colourSpaceImage(const umessage& root, const AnalysisColourSpace& space,
                        bool ignoreDefault = false);
// The colour's swatch, with a darker square when it overprints;
// transparent when the colour has no display colour.
QImage colourSwatchImage(const umessage& root, const AnalysisColour& colour);
// Two squares in the fill colour of an image mask (white when it has none).
QImage maskColourImage(const umessage& root, const AnalysisColour& colour);
QImage shadingImage(const umessage& root, const AnalysisShading& shading);
QImage patternImage();
// The image of a font type text of the check run; transparent when unknown.
QImage fontTypeImage(const ustring& type);
QImage clippedTextImage();

QImage faultSeverityImage();
QImage warningSeverityImage(bool fixable);
QImage noteSeverityImage(bool fixable);
