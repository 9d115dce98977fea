// The pictures rendered at build time (tools/make-gui-images, and the ".png"
// names of the SVG icons) lie where the windows look for them, at their
// sizes, and the busy indicator's strip holds twelve distinct frames on a
// transparent ground.
#include "utils/file/ResourceFolders.h"
#include "widgets/Icons.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

QImage resourceImage(const char* name) {
    const UFileSpecCore path = find_localised_resource(ustring(name));
    EXPECT_FALSE(path.path().empty()) << name << " is missing from the resources";
    return QImage(QString::fromStdString(path.path().str()));
}

// More than one colour, so the picture is not a blank.
bool hasSeveralColours(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

TEST(GuiPictures, SizesAndContent) {
    struct Case {
        const char* name;
        QSize size;
    };
    for (const Case& c : {Case{"about.png", {640, 400}}, Case{"Tessarin.png", {256, 256}},
                          Case{"TessarinSmall.png", {32, 32}}, Case{"busy_icons.png", {336, 28}}}) {
        SCOPED_TRACE(c.name);
        const QImage image = resourceImage(c.name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(hasSeveralColours(image));
    }
    // The about picture is localised (it carries words); the icons are not.
    EXPECT_NE(find_localised_resource(ustring("about.png")).path().str().find("English.lproj"),
              std::string::npos);
}

TEST(GuiPictures, BusyFramesTurnOnATransparentGround) {
    const QImage strip = resourceImage("busy_icons.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(strip.size(), QSize(336, 28));
    std::set<std::string> frames;
    for (int n = 0; n < 12; ++n) {
        const QImage frame = strip.copy(308 - 28 * n, 0, 28, 28);
        EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0) << n;
        EXPECT_EQ(qAlpha(frame.pixel(27, 27)), 0) << n;
        EXPECT_EQ(qAlpha(frame.pixel(14, 14)), 0) << n; // the hub is open
        frames.insert(std::string(reinterpret_cast<const char*>(frame.constBits()),
                                  std::size_t(frame.sizeInBytes())));
    }
    EXPECT_EQ(frames.size(), 12u);
    // Frame 0 (the rightmost) leads with the spoke at twelve o'clock, frame 3
    // with the one at three o'clock: the wheel turns clockwise.
    const auto darkest = [&](int n, int x, int y) {
        return qAlpha(strip.pixel(308 - 28 * n + x, y));
    };
    EXPECT_GT(darkest(0, 14, 5), darkest(0, 23, 14));
    EXPECT_GT(darkest(3, 23, 14), darkest(3, 14, 5));
}

// Something drawn: some pixels opaque, some transparent.
bool isDrawnShape(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    bool opaque = false;
    bool clear = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            opaque = opaque || alpha == 255;
            clear = clear || alpha == 0;
        }
    return opaque && clear;
}

// Every icon name the inspector and the soft proof use: the tinted icons
// from their SVG drawings, and the ".png" files (menus, resource images,
// the answer buttons) made from the SVG drawings at build time.
TEST(GuiPictures, InspectorIconsLoad) {
    for (const char* name : {"plates", "sigma", "overprint", "hide", "arrow", "loupe", "fault",
                             "warn", "warn_fix", "note", "note_fix"}) {
        SCOPED_TRACE(name);
        const QIcon icon = loadIcon(QString::fromLatin1(name), 18, QColor(229, 57, 53));
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(isDrawnShape(icon.pixmap(18, 18).toImage()));
    }
    struct Case {
        const char* name;
        int size;
    };
    const Case files[] = {
        {"page.png", 18},          {"pagesel.png", 18},
        {"plates.png", 18},        {"plateC.png", 18},
        {"plateM.png", 18},        {"plateY.png", 18},
        {"plateK.png", 18},        {"greyColour.png", 18},
        {"rgbColour.png", 18},     {"cmykColour.png", 18},
        {"labColour.png", 18},     {"registrationColour.png", 18},
        {"patternColour.png", 18}, {"meshShading.png", 18},
        {"type1Font.png", 18},     {"multiMasterFont.png", 18},
        {"type3Font.png", 18},     {"trueTypeFont.png", 18},
        {"CIDType0Font.png", 18},  {"CIDType2Font.png", 18},
        {"openTypeFont.png", 18},  {"clipped_text.png", 18},
        {"accept.png", 64},        {"reject.png", 64},
    };
    for (const Case& c : files) {
        SCOPED_TRACE(c.name);
        const QImage image = resourceImage(c.name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.size, c.size));
        EXPECT_TRUE(isDrawnShape(image));
        EXPECT_FALSE(resourceIcon(QString::fromLatin1(c.name)).isNull());
    }
}

} // namespace
