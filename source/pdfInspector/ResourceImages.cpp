/*
 * Turns colour spaces, colours, shadings, font type names and severities into small icons, either
 * loaded from resource files or painted here. Painted icons start from clearImage, and those with
 * an outline draw it last so that it stays on top of the fills. The colour space path recurses
 * through default and base spaces with one ColourSpaceLinkWalk passed down the chain, and the file
 * images go through the map in cachedResourceImage. Since fill, drawBorder and drawIccMark each
 * open their own QPainter and Qt allows one active painter per image, a caller's painter must be
 * destroyed before it calls them.
 */
#include "pdfInspector/ResourceImages.h"

#include "app/ColourSpaceName.h"
#include "app/DisplayColours.h"
#include "utils/file/ResourceFolders.h"
#include "widgets/Icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>

namespace {

// A new QImage has uninitialised pixels; the fill with 0 (alpha 0) is what makes the unpainted
// parts transparent.
QImage clearImage() {
    QImage image(kResourceImageSize, kResourceImageSize, QImage::Format_ARGB32);
    image.fill(0);
    return image;
}

QColor qColour(DisplayColour colour) {
    return QColor::fromRgba(colour);
}

void fill(QImage& image, int x, int y, int width, int height, const QColor& colour) {
    QPainter painter(&image);
    painter.fillRect(QRect(x, y, width, height), colour);
}

// With a one-pixel pen Qt draws the outline one pixel wider and higher than the rectangle, so 15 ×
// 15 from pixel 1 ends on pixel 16.
void drawBorder(QImage& image) {
    QPainter painter(&image);
    painter.setPen(QPen(QColor::fromRgba(0xFF000000u), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(1, 1, 15, 15));
}

QImage loadImageFile(const QString& fileName) {
    const UFileSpecCore png = find_localised_resource(ustring(fileName.toStdString()));
    QImage image;
    // A PNG that exists but does not load also falls through to the SVG. A loaded PNG keeps its
    // own size; only its format is converted.
    if (png.is_valid() && png.is_file() && image.load(QString::fromStdString(png.native_path())))
        return image.convertToFormat(QImage::Format_ARGB32);
    // The icons are kept as SVG; the ".png" names are drawn from them.
    if (!fileName.endsWith(".png"))
        return QImage();
    // Drops the four characters of ".png": "rgbColour.png" becomes "rgbColour.svg".
    const QString svgName = fileName.left(fileName.size() - 4) + ".svg";
    const UFileSpecCore svg = find_localised_resource(ustring(svgName.toStdString()));
    if (!svg.is_valid() || !svg.is_file())
        return QImage();
    QSvgRenderer renderer(QString::fromStdString(svg.native_path()));
    if (!renderer.isValid())
        return QImage();
    image = clearImage();
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, kResourceImageSize, kResourceImageSize));
    return image;
}

// The ICC mark over the top left corner: "ICC" in black on white.
void drawIccMark(QImage& image) {
    QPainter painter(&image);
    painter.fillRect(QRect(1, 1, 9, 5), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    // One stroke for the I, then three for each C (top, left side, bottom), all inside the white
    // box of pixels 1 to 9 by 1 to 5.
    const int lines[][4] = {{2, 2, 2, 4}, {4, 2, 5, 2}, {4, 2, 4, 4}, {4, 4, 5, 4},
                            {7, 2, 8, 2}, {7, 2, 7, 4}, {7, 4, 8, 4}};
    for (const auto& l : lines)
        painter.drawLine(l[0], l[1], l[2], l[3]);
}

// Picks the image by family, after a default space has had its chance to replace the space. The
// result can be null when a file image is missing, while an empty space or an unknown family gives
// a transparent image.
QImage spaceImage(const umessage& root, const AnalysisColourSpace& space, bool ignoreDefault,
                  ColourSpaceLinkWalk& walk) {
    if (space.empty())
        return clearImage();
    if (!ignoreDefault) {
        const AnalysisColourSpace defaultSpace = walk.follow(space.defaultSpace(root));
        if (!defaultSpace.empty()) {
            // The default space may have a default of its own, hence false. The leave() pairs with
            // the follow() above and comes after the recursion, so the link stays entered while
            // the spaces below it are drawn.
            QImage image = spaceImage(root, defaultSpace, false, walk);
            walk.leave();
            return image;
        }
    }
    const ustring family = space.family();
    if (family == "Indexed")
        return followLink(
            walk, space.baseSpace(root), clearImage(),
            [&](const AnalysisColourSpace& base) { return spaceImage(root, base, false, walk); });
    if (family == "DeviceGray" || family == "CalGray")
        return cachedResourceImage("greyColour.png");
    if (family == "DeviceRGB" || family == "CalRGB")
        return cachedResourceImage("rgbColour.png");
    if (family == "DeviceCMYK")
        return cachedResourceImage("cmykColour.png");
    if (family == "Lab")
        return cachedResourceImage("labColour.png");
    if (family == "ICCBased")
        return followLink(walk, space.baseSpace(root), clearImage(),
                          [&](const AnalysisColourSpace& base) {
                              QImage image = clearImage();
                              // Passing true keeps the base from being swapped for its default
                              // space, unlike the base of an Indexed space above.
                              const QImage under = spaceImage(root, base, true, walk);
                              if (!under.isNull()) {
                                  // This painter ends with the if block, before drawIccMark opens
                                  // its own on the same image. Source mode copies the pixels with
                                  // their alpha instead of blending them.
                                  QPainter painter(&image);
                                  painter.setCompositionMode(QPainter::CompositionMode_Source);
                                  painter.drawImage(0, 0, under);
                              }
                              drawIccMark(image);
                              return image;
                          });
    if (family == "Separation") {
        if (space.spot() == "All")
            return cachedResourceImage("registrationColour.png");
        // The swatch shows the full tint, 1.0, and stays white if the conversion leaves the colour
        // untouched.
        DisplayColour colour = kDisplayWhite;
        colourSpaceValuesToDisplayRgb(root, space, {1.0}, colour);
        QImage image = clearImage();
        fill(image, 1, 1, 16, 16, qColour(colour));
        drawBorder(image);
        return image;
    }
    if (family == "DeviceN") {
        QImage image = clearImage();
        if (space.hasColourants()) {
            std::array<DisplayColour, kDisplayedColourants> colours;
            deviceNColourantColours(root, space, colours);
            const std::size_t count = space.colourants(kDisplayedColourants).size();
            // Stripes of 14/m pixels, accumulated in single precision.
            const float step = count ? 14.0f / float(count) : 0.0f;
            float start = 0.0f;
            // Each stripe is filled through to pixel 15 and the next one paints over its right
            // part, so rounding leaves no gaps. With 4 colourants the step is 3.5, left is 0, 3,
            // 7, 10, and the fills start at pixels 2, 5, 9 and 12.
            for (std::size_t i = 0; i < count; ++i) {
                const int left = int(start);
                fill(image, left + 2, 2, 14 - left, 14, qColour(colours[i]));
                start += step;
            }
        } else {
            fill(image, 1, 1, 16, 16, Qt::white);
        }
        drawBorder(image);
        return image;
    }
    if (family == "Pattern")
        return cachedResourceImage("patternColour.png");
    return clearImage();
}

QImage severityImage(const char* name, int red, int green, int blue) {
    const QIcon icon = loadIcon(name, kResourceImageSize, QColor(red, green, blue));
    return icon.pixmap(kResourceImageSize, kResourceImageSize, QIcon::Normal, QIcon::Off).toImage();
}

} // namespace

QImage cachedResourceImage(const QString& fileName) {
    static std::map<QString, QImage> gCachedImages;
    const auto found = gCachedImages.find(fileName);
    if (found != gCachedImages.end())
        return found->second;
    const QImage image = loadImageFile(fileName);
    // Null images stay out of the map, since a stored one would be found on the next call and stop
    // the file from being tried again.
    if (!image.isNull())
        gCachedImages.emplace(fileName, image);
    return image;
}

QImage colourSpaceImage(const umessage& root, const AnalysisColourSpace& space,
                        bool ignoreDefault) {
    // The walk starts afresh at this space for each image, so links followed for one image do not
    // affect another.
    ColourSpaceLinkWalk walk(space);
    return spaceImage(root, space, ignoreDefault, walk);
}

QImage colourSwatchImage(const umessage& root, const AnalysisColour& colour) {
    DisplayColour display = kDisplayWhite;
    QImage image = clearImage();
    if (!colourToDisplayRgb(root, colour, display))
        return image;
    fill(image, 1, 1, 16, 16, qColour(display));
    if (colour.overprint()) {
        // Takes 30 % off a component and drops the fraction: 255 gives 178.5, stored as 178.
        const auto darker = [](int c) { return int(std::trunc(c - 0.3 * c)); };
        fill(image, 5, 5, 13, 13,
             QColor(darker(displayRed(display)), darker(displayGreen(display)),
                    darker(displayBlue(display))));
    }
    drawBorder(image);
    return image;
}

QImage maskColourImage(const umessage& root, const AnalysisColour& colour) {
    DisplayColour display = kDisplayWhite;
    // A colour that cannot be converted counts as white, whatever the failed call left in display.
    if (!colourToDisplayRgb(root, colour, display))
        display = kDisplayWhite;
    QImage image = clearImage();
    // The squares cover pixels 1 to 8 and 9 to 16 on the diagonal; the other two quarters stay
    // transparent.
    fill(image, 1, 1, 8, 8, qColour(display));
    fill(image, 9, 9, 8, 8, qColour(display));
    drawBorder(image);
    return image;
}

// Types 4 to 7 share one file image, type 3 is drawn as rings, and any other type, known or not,
// as horizontal bands.
QImage shadingImage(const umessage& root, const AnalysisShading& shading) {
    const int type = shading.shadingType();
    if (type >= 4 && type <= 7)
        return cachedResourceImage("meshShading.png");
    QImage image = clearImage();
    std::vector<DisplayColour> samples;
    if (type == 3) {
        shadingSampleColours(root, shading, samples, 10);
        // The last of the ten samples is the ground around the circles. The indices below rely on
        // samples holding at least ten colours after the call.
        fill(image, 1, 1, 16, 16, qColour(samples[9]));
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        // Goes from the largest radius to the smallest, as the reverse order would cover the inner
        // circles.
        for (int r = 8; r >= 0; --r) {
            painter.setBrush(qColour(samples[std::size_t(r)]));
            painter.drawEllipse(QPoint(9, 9), r, r);
        }
    } else {
        shadingSampleColours(root, shading, samples, 16);
        // Each band is filled down to row 16 and the next starts one row lower, leaving one row of
        // the band before: j = 0 fills rows 2 to 16, j = 5 rows 7 to 16.
        for (int j = 0; j < 16; ++j)
            fill(image, 1, j + 2, 16, 15 - j, qColour(samples[std::size_t(j)]));
    }
    drawBorder(image);
    return image;
}

QImage patternImage() {
    return cachedResourceImage("patternColour.png");
}

QImage fontTypeImage(const ustring& type) {
    static const std::pair<const char*, const char*> kFiles[] = {
        {"Type1", "type1Font.png"},           {"MMType1", "multiMasterFont.png"},
        {"Type3", "type3Font.png"},           {"TrueType", "trueTypeFont.png"},
        {"CIDFontType0", "CIDType0Font.png"}, {"CIDFontType2", "CIDType2Font.png"},
        {"OpenType", "openTypeFont.png"},
    };
    // The type must match a name exactly, including case.
    for (const auto& [name, file] : kFiles) {
        if (type == name)
            return cachedResourceImage(file);
    }
    return clearImage();
}

QImage clippedTextImage() {
    return cachedResourceImage("clipped_text.png");
}

QImage faultSeverityImage() {
    return severityImage("fault", 229, 57, 53);
}

// Being fixable changes the icon's name only; the colour is the same for both.
QImage warningSeverityImage(bool fixable) {
    return severityImage(fixable ? "warn_fix" : "warn", 255, 179, 0);
}

QImage noteSeverityImage(bool fixable) {
    return severityImage(fixable ? "note_fix" : "note", 0, 131, 143);
}
