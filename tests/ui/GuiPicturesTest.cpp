// The pictures rendered at build time (tools/make-gui-images) lie where the
// windows look for them, at their sizes, and the busy indicator's strip
// holds twelve distinct frames on a transparent ground.
#include "utils/file/ResourceFolders.h"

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

} // namespace
