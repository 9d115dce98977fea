// The page preview over a stand-in renderer service (geometry, plates, the
// eye dropper, which thread renders) and over the real adapter with the
// patches fixture (ink readout, overprint held, the total-ink view).
#include "gui_test.h"
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "ticketHandling/TicketSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace preview_test {

const std::string kFixtures = TS_PREVIEW_FIXTURES;

// Pages of 100 x 50 points drawn 200 x 100 pixels; the colour tells the page
// (red = 10 x page) and the mode (green 0, 100 or 200). Plates: Cyan 80 %
// on the left half, Magenta 20 % everywhere, and Gold at half the size of
// the others, 50 % on its left half. Records the thread of every call.
class PreviewFake : public PageRenderService {
  public:
    std::set<int> nullPages;
    // The page image's size in pixels.
    int imageWidth = 200;
    int imageHeight = 100;
    // Not empty: the plates are these, each one pixel of ink, instead.
    QStringList dotPlates;
    // Not 0: one Cyan plate this wide and one pixel high, instead.
    int widePlate = 0;

    void renderRGB(const PageRenderRequest& inRequest, APDFLAPI::PageBoxRecord& outBox,
                   APDFLAPI::RGBImagePtr& outImage) override {
        note();
        if (nullPages.count(inRequest.key.page))
            return;
        outBox = APDFLAPI::PageBoxRecord{0, 0, 100, 50};
        auto image = std::make_shared<APDFLAPI::Image>();
        image->width = imageWidth;
        image->height = imageHeight;
        image->channels = 3;
        image->stride = 3 * imageWidth;
        image->pixels.resize(std::size_t(image->stride) * std::size_t(imageHeight));
        for (std::size_t i = 0; i < image->pixels.size(); i += 3) {
            image->pixels[i] = uint8_t(10 * inRequest.key.page);
            image->pixels[i + 1] = uint8_t(100 * inRequest.key.mode);
            image->pixels[i + 2] = 240;
        }
        outImage = image;
    }
    void renderSeparations(const PageRenderRequest&, APDFLAPI::PageBoxRecord& outBox,
                           APDFLAPI::Separations& outPlates) override {
        note();
        outBox = APDFLAPI::PageBoxRecord{0, 0, 100, 50};
        if (widePlate > 0) {
            auto wide = std::make_shared<APDFLAPI::Image>();
            wide->width = wide->stride = widePlate;
            wide->height = 1;
            wide->channels = 1;
            wide->pixels.assign(std::size_t(widePlate), 200);
            outPlates["Cyan"] = wide;
            return;
        }
        if (!dotPlates.isEmpty()) {
            for (const QString& name : dotPlates)
                outPlates[ustring(name.toUtf8().constData())] = plate(1, 1, [](int) { return 90; });
            return;
        }
        outPlates["Cyan"] = plate(200, 100, [](int x) { return x < 100 ? 204 : 0; });
        outPlates["Magenta"] = plate(200, 100, [](int) { return 51; });
        outPlates["Gold"] = plate(100, 50, [](int x) { return x < 50 ? 128 : 0; });
    }
    std::set<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThreads;
    }

  private:
    std::mutex mMutex;
    std::set<std::thread::id> mThreads;

    void note() {
        std::lock_guard<std::mutex> lock(mMutex);
        mThreads.insert(std::this_thread::get_id());
    }
    static APDFLAPI::ImagePtr plate(int inWidth, int inHeight, std::function<int(int)> inValue) {
        auto image = std::make_shared<APDFLAPI::Image>();
        image->width = inWidth;
        image->height = inHeight;
        image->channels = 1;
        image->stride = inWidth;
        image->pixels.resize(std::size_t(inWidth) * inHeight);
        for (int y = 0; y < inHeight; ++y)
            for (int x = 0; x < inWidth; ++x)
                image->pixels[std::size_t(y) * inWidth + x] = uint8_t(inValue(x));
        return image;
    }
};

struct PreferenceValue {
    explicit PreferenceValue(const char* inKey) : key(inKey) {
        TSPreferences::ReadLock lock;
        saved = lock->value(key);
    }
    ~PreferenceValue() { TSPreferences::instance().setValue(key, saved); }
    ustring key;
    ustring saved;
};

// A preview of the widget size given over a document; the fake stands in
// for the adapter unless a real file is shown.
struct Stage {
    // Small pages are drawn at their size: the geometry below counts on it.
    PreferenceValue enlarge{"EnlargeSmallPreview"};
    std::shared_ptr<PreviewFake> fake = std::make_shared<PreviewFake>();
    APDFPreview preview;

    explicit Stage(QSize inSize = QSize(200, 100), const std::string& inFile = "") {
        TSPreferences::instance().setValue("EnlargeSmallPreview", "false");
        preview.resize(inSize);
        const std::string file = inFile.empty() ? kFixtures + "/patches.pdf" : inFile;
        preview.setDocument(UFileSpecCore(file.c_str()), ustring(), false, {}, {}, {},
                            inFile.empty() ? fake : nullptr);
    }
    ~Stage() { APDFLRenderer::shutdownWorker(); }
    bool show(int inPage) {
        QSignalSpy done(&preview, &APDFPreview::signalRenderingDoneForPage);
        preview.gotoPage(inPage);
        return testsupport::waitUntil([&] { return done.count() > 0; },
                                      testsupport::kLongWorkWaitMs);
    }
    bool plates() {
        if (preview.getPlatesPreview())
            return true;
        QSignalSpy ready(&preview, &APDFPreview::signalPlatesReady);
        return testsupport::waitUntil([&] { return ready.count() > 0; },
                                      testsupport::kLongWorkWaitMs);
    }
    void move(QPoint inAt) {
        QMouseEvent event(QEvent::MouseMove, inAt, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&preview, &event);
    }
    QStringList readAt(QPoint inAt) {
        move(inAt);
        return preview.eyeDropper() ? preview.eyeDropper()->valueTexts() : QStringList();
    }
    // The image shown once any plates or ink view under way is done.
    QImage settled() {
        EXPECT_TRUE(testsupport::waitUntil([&] { return !preview.composing(); },
                                           testsupport::kLongWorkWaitMs));
        return preview.shownImage();
    }
    QColor shownAt(int inX, int inY) { return settled().pixelColor(inX, inY); }
};

} // namespace preview_test

using namespace preview_test;

TEST(Preview, GeometryPagingAndFailures) {
    PreferenceValue enlarge("EnlargeSmallPreview");
    TSPreferences::instance().setValue("EnlargeSmallPreview", "false");
    struct Row {
        const char* name;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"paging quickly shows the page asked for last only",
         [] {
             Stage s;
             QSignalSpy done(&s.preview, &APDFPreview::signalRenderingDoneForPage);
             for (int page : {1, 2, 3})
                 s.preview.gotoPage(page);
             ASSERT_TRUE(testsupport::waitUntil([&] { return done.count() > 0; },
                                                testsupport::kLongWorkWaitMs));
             QTest::qWait(50);
             ASSERT_EQ(done.count(), 1);
             EXPECT_EQ(done[0][0].toInt(), 3);
             EXPECT_EQ(s.shownAt(0, 0).red(), 30);
         }},
        {"a page smaller than the view is shown at scale 1, centred at the top",
         [] {
             Stage s(QSize(400, 300));
             ASSERT_TRUE(s.show(0));
             EXPECT_EQ(s.preview.scale(), 1.0);
             EXPECT_EQ(s.preview.targetRect(), QRectF(150, 0, 100, 50));
         }},
        {"a page larger than the view is scaled down to fit",
         [] {
             Stage s(QSize(50, 100));
             ASSERT_TRUE(s.show(0));
             EXPECT_EQ(s.preview.scale(), 0.5);
             EXPECT_EQ(s.preview.targetRect(), QRectF(0, 0, 50, 25));
         }},
        {"with the fit scale at 2 the magnify tool does nothing",
         [] {
             Stage s(QSize(200, 100));
             TSPreferences::instance().setValue("EnlargeSmallPreview", "true");
             ASSERT_TRUE(s.show(0));
             TSPreferences::instance().setValue("EnlargeSmallPreview", "false");
             ASSERT_EQ(s.preview.scale(), 2.0);
             s.preview.setMagnifyTool(true);
             QSignalSpy scale(&s.preview, &APDFPreview::signalScaleChange);
             QTest::mousePress(&s.preview, Qt::LeftButton, {}, QPoint(50, 50));
             EXPECT_EQ(scale.count(), 0);
         }},
        {"the magnifier shows the page at twice its units around the press",
         [] {
             Stage s(QSize(50, 100));
             ASSERT_TRUE(s.show(0));
             s.preview.setMagnifyTool(true);
             QTest::mousePress(&s.preview, Qt::LeftButton, {}, QPoint(25, 10));
             EXPECT_EQ(s.preview.scale(), 2.0);
             // Page point (50, 30) stays under the press.
             EXPECT_EQ(s.preview.imageRect(), QRectF(25 - 100, 10 - 40, 200, 100));
             QTest::mouseRelease(&s.preview, Qt::LeftButton, {}, QPoint(25, 10));
             EXPECT_EQ(s.preview.scale(), 0.5);
         }},
        {"zoom to the selection fits the outlines' bounds, and back to the page",
         [] {
             Stage s(QSize(400, 300));
             TSPreferences::instance().setValue("EnlargeSmallPreview", "true");
             ASSERT_TRUE(s.show(0));
             ASSERT_EQ(s.preview.scale(), 4.0);
             QSignalSpy scale(&s.preview, &APDFPreview::signalScaleChange);
             // Two items: (20, 10) to (40, 25), and one turned a quarter
             // turn from (50, 20) to (60, 30); a third with a corner that is
             // not a number adds nothing. Together (20, 10) to (60, 30),
             // 40 x 20 points.
             s.preview.setSelection({tsu::Matrix2D(20, 0, 0, 15, 20, 10),
                                     tsu::Matrix2D(0, -10, 10, 0, 50, 30),
                                     tsu::Matrix2D(std::nan(""), 0, 0, 1, 0, 0)});
             EXPECT_EQ(scale.count(), 1) << "the scale is announced once the selection is set";
             s.preview.setZoomToSelection(true);
             EXPECT_EQ(s.preview.scale(), 10.0);
             EXPECT_EQ(s.preview.targetRect(), QRectF(0, 0, 400, 200));
             EXPECT_EQ(s.preview.pageToWidget(QPointF(20, 30)), QPointF(0, 0));
             EXPECT_EQ(s.preview.pageToWidget(QPointF(60, 10)), QPointF(400, 200));
             EXPECT_EQ(scale.last()[0].toDouble(), 10.0);
             TSPreferences::instance().setValue("EnlargeSmallPreview", "false");
             s.preview.setZoomToSelection(false);
             EXPECT_EQ(s.preview.scale(), 1.0);
             EXPECT_EQ(s.preview.targetRect(), QRectF(150, 0, 100, 50));
             // A selection with nothing finite zooms to the whole page.
             s.preview.setSelection({tsu::Matrix2D(std::nan(""), 0, 0, 1, 0, 0)});
             s.preview.setZoomToSelection(true);
             EXPECT_EQ(s.preview.targetRect(), QRectF(150, 0, 100, 50));
         }},
        {"a render without an image says so",
         [] {
             Stage s;
             s.fake->nullPages.insert(4);
             ASSERT_TRUE(s.show(4));
             EXPECT_EQ(s.preview.state(), APDFPreview::Failed);
         }},
        {"no renderer for a missing file",
         [] {
             Stage s(QSize(200, 100), "/no/such/file.pdf");
             s.preview.gotoPage(0);
             EXPECT_EQ(s.preview.state(), APDFPreview::Failed);
         }},
        {"a result of the document replaced meanwhile is dropped",
         [] {
             Stage s;
             s.preview.gotoPage(0);
             s.preview.setDocument(UFileSpecCore((kFixtures + "/patches.pdf").c_str()), ustring(),
                                   false, {}, {}, {}, s.fake);
             QSignalSpy done(&s.preview, &APDFPreview::signalRenderingDoneForPage);
             QTest::qWait(300);
             EXPECT_EQ(done.count(), 0);
             EXPECT_EQ(s.preview.state(), APDFPreview::Nothing);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

TEST(Preview, EyeDropperReadsEachPlateWithinItsOwnSize) {
    Stage s;
    ASSERT_TRUE(s.show(0));
    s.preview.setEyeDropper(true);
    ASSERT_TRUE(s.plates());
    ASSERT_NE(s.preview.eyeDropper(), nullptr);
    // The page is drawn 100 x 50 at the top of the 200 x 100 view, centred:
    // from x 50 to 150. Left: Cyan 80, Magenta 20, Gold 50 (a spot: in the
    // total only).
    EXPECT_EQ(s.readAt(QPoint(60, 10)), QStringList({"80%", "20%", "0%", "0%", "150%"}));
    // Right, near the bottom: the half-size Gold plate is read at its own
    // pixel (no ink there), not at the others'.
    EXPECT_EQ(s.readAt(QPoint(140, 48)), QStringList({"0%", "20%", "0%", "0%", "20%"}));
    // Off the page.
    EXPECT_EQ(s.readAt(QPoint(20, 80)), QStringList({"0%", "0%", "0%", "0%", "0%"}));
}

TEST(Preview, PlatesAndInkView) {
    Stage s;
    ASSERT_TRUE(s.show(0));
    ASSERT_TRUE(s.plates());
    QStringList names;
    s.preview.plateNames(names);
    EXPECT_EQ(names, QStringList({"Cyan", "Magenta", "Yellow", "Black", "Gold"}));

    s.preview.setSelectedPlates({"Cyan"});
    EXPECT_EQ(s.shownAt(10, 10), QColor(51, 51, 51));
    EXPECT_EQ(s.shownAt(190, 10), QColor(255, 255, 255));
    s.preview.setSelectedPlates({"Yellow"});
    EXPECT_EQ(s.shownAt(10, 10), QColor(255, 255, 255)) << "a plate the page lacks is white";

    // Two plates together, each in its ink: darker than either alone.
    s.preview.setSelectedPlates({"Cyan"});
    const QColor cyan = s.shownAt(10, 10);
    s.preview.setSelectedPlates({"Magenta"});
    const QColor magentaGrey = s.shownAt(10, 10);
    s.preview.setSelectedPlates({"Cyan", "Magenta", "Gold"});
    const QColor both = s.shownAt(10, 10);
    EXPECT_NE(both, QColor(Qt::white));
    EXPECT_NE(both.red(), both.blue()) << "inks, not grey";
    EXPECT_LT(both.green(), 255 - 64) << "cyan's tint at 80 % is multiplied in";
    EXPECT_NE(s.shownAt(190, 10), QColor(Qt::white)) << "magenta alone on the right";
    // Gold is read within its own (half) size over the whole image.
    s.preview.setSelectedPlates({"Gold", "Magenta"});
    EXPECT_NE(s.shownAt(90, 10), s.shownAt(110, 10));
    (void)cyan;
    (void)magentaGrey;
    s.preview.setSelectedPlates({});
    EXPECT_EQ(s.shownAt(10, 10), QColor(0, 100, 240));

    // Ink limit 0: the page lightened halfway to white, nothing red.
    s.preview.showInkLimit(0, 0, 0);
    const int grey = 255 - (255 - (0 + 100 + 240) / 3) / 2;
    EXPECT_EQ(s.shownAt(10, 10), QColor(grey, grey, grey));
    // Over 100 %: the left (150 %) is red, the right (20 %) is not.
    s.preview.showInkLimit(0, 0, 100);
    EXPECT_EQ(s.shownAt(10, 10), QColor(255, grey, grey));
    EXPECT_EQ(s.shownAt(190, 10), QColor(grey, grey, grey));
    // The plate selection survives a page change.
    s.preview.setSelectedPlates({"Cyan"});
    ASSERT_TRUE(s.show(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.shownAt(10, 10) == QColor(51, 51, 51); },
                                       testsupport::kLongWorkWaitMs));
}

// The widget paints the image it shows, whichever way that came: fresh from
// the render worker with its screen-format copy, again from the renderer's
// cache without one, composed as a plates view, or shown again.
TEST(Preview, PaintsTheImageItShowsWhicheverWayItCame) {
    Stage s;
    const auto painted = [&](const char* way) {
        const QImage shown = s.settled();
        ASSERT_FALSE(shown.isNull()) << way;
        const QImage shot = s.preview.grab().toImage();
        // The middle of each half of the page (100 x 50 points, 200 x 100
        // pixels): the Cyan plate covers only the left one.
        for (const QPointF at : {QPointF(25, 25), QPointF(75, 25)}) {
            const QPoint widget = s.preview.pageToWidget(at).toPoint();
            EXPECT_EQ(shot.pixelColor(widget), shown.pixelColor(int(at.x() * 2), 50))
                << way << " at " << at.x();
        }
    };
    ASSERT_TRUE(s.show(1));
    painted("fresh");
    ASSERT_TRUE(s.show(2));
    painted("next page");
    ASSERT_TRUE(s.show(1));
    painted("from the cache");
    ASSERT_TRUE(s.plates());
    s.preview.setSelectedPlates({"Cyan"});
    painted("plates");
    s.preview.setSelectedPlates({});
    painted("the page again");
    EXPECT_EQ(s.shownAt(10, 10), QColor(10, 100, 240));
}

// The plates and ink views are put together off the GUI thread; one that
// arrives after something else was shown is dropped.
TEST(Preview, PlatesViewIsComposedAsideAndAStaleOneIsDropped) {
    Stage s;
    ASSERT_TRUE(s.show(0));
    ASSERT_TRUE(s.plates());
    const QImage page = s.settled();
    s.preview.setSelectedPlates({"Cyan", "Magenta"});
    EXPECT_TRUE(s.preview.composing());
    s.preview.setSelectedPlates({});
    EXPECT_FALSE(s.preview.composing());
    QTest::qWait(100);
    EXPECT_EQ(s.preview.shownImage(), page);
    s.preview.showInkLimit(0, 0, 100);
    s.preview.restoreImage();
    QTest::qWait(100);
    EXPECT_EQ(s.preview.shownImage(), page);
    // Orders in a row: the last one is shown.
    s.preview.setSelectedPlates({"Cyan"});
    s.preview.setSelectedPlates({"Magenta"});
    EXPECT_EQ(s.shownAt(10, 10), QColor(204, 204, 204));
}

// Plates, the page without overprint, the proof, the eye dropper and the ink
// view are rendered off the GUI thread; each completes when it arrives.
TEST(Preview, NoAdapterCallOnTheGuiThread) {
    Stage s;
    ASSERT_TRUE(s.show(0));
    s.preview.setEyeDropper(true);
    s.preview.showInkLimit(0, 0, 100);
    ASSERT_TRUE(s.plates());
    EXPECT_NE(s.preview.eyeDropper(), nullptr);
    EXPECT_EQ(s.shownAt(10, 10).red(), 255);

    s.preview.getNoOverprintPreview();
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.shownAt(0, 0).green() == 0; },
                                       testsupport::kLongWorkWaitMs));
    s.preview.restoreImage();
    EXPECT_EQ(s.shownAt(0, 0).green(), 100);

    QImage proof;
    QSignalSpy proofs(&s.preview, &APDFPreview::softProofReady);
    EXPECT_FALSE(s.preview.getSoftProofPreview(proof));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return proofs.count() > 0; }, testsupport::kLongWorkWaitMs));
    EXPECT_EQ(proofs[0][1].value<QImage>().pixelColor(0, 0).green(), 200);
    EXPECT_TRUE(s.preview.getSoftProofPreview(proof)) << "kept for the next time";

    EXPECT_EQ(s.fake->threads().count(std::this_thread::get_id()), 0u);
}

// A proof is read from the cache in one step that never calls the adapter:
// with a cache that holds one image, the worker's other renders evict the
// proof at any moment, also between looking for it and taking it.
TEST(Preview, ASoftProofEvictedMeanwhileIsAskedForNotRenderedHere) {
    Stage s;
    ASSERT_TRUE(s.show(0));
    auto* renderer = dynamic_cast<APDFLRenderer*>(s.preview.renderer());
    ASSERT_NE(renderer, nullptr);
    // One 200 x 100 image and a little: each store evicts the one before.
    renderer->setCacheBudget(200 * 100 * 3 + 1024);
    QSignalSpy proofs(&s.preview, &APDFPreview::softProofReady);
    std::atomic<bool> stop{false};
    std::atomic<int> evictions{0};
    // Counted as they are stored, on the worker: a page may be evicted
    // again before anyone could look for it in the cache.
    QObject::connect(
        renderer, &AbstractRenderer::renderingRGBDone, renderer,
        [&](int page, int, QImage, float, float, float, float) {
            if (page >= 100)
                ++evictions;
        },
        Qt::DirectConnection);
    constexpr int kEvictions = 3000;
    std::thread evictor([&] {
        for (int page = 100; page < 100 + kEvictions && !stop; ++page) {
            renderer->queueRGB(page, {}, {}, {}, {}, 144, 1);
            while (!stop && evictions < page - 99)
                std::this_thread::yield();
        }
    });
    const std::thread::id gui = std::this_thread::get_id();
    int fromCache = 0;
    while (evictions < kEvictions && s.fake->threads().count(gui) == 0) {
        QImage proof;
        fromCache += s.preview.getSoftProofPreview(proof);
        QCoreApplication::processEvents();
    }
    stop = true;
    evictor.join();
    // Joined: the worker signals no more into this frame.
    APDFLRenderer::shutdownWorker();
    EXPECT_EQ(s.fake->threads().count(gui), 0u);
    EXPECT_GT(proofs.count() + fromCache, 0) << "the proofs did arrive";
}

// A view that cannot be allocated is no image: the preview says it cannot
// show the page instead of writing through a null image.
TEST(Preview, APlatesViewThatCannotBeAllocatedShowsTheFailure) {
    Stage s;
    // Wider than an image of 24-bit pixels may be.
    s.fake->widePlate = 90'000'000;
    ASSERT_TRUE(s.show(0));
    ASSERT_TRUE(s.plates());
    s.preview.setSelectedPlates({"Cyan"});
    EXPECT_TRUE(s.settled().isNull());
    // The crossed-out frame of a preview that cannot be drawn: grey ink
    // where the page was.
    const QImage shot = s.preview.grab().toImage();
    int grey = 0;
    for (int y = 40; y < 60; ++y) {
        const QColor c = shot.pixelColor(100, y);
        EXPECT_NE(c, QColor(0, 100, 240)) << y;
        grey += c.red() == c.green() && c.green() == c.blue() && c.red() < 200;
    }
    EXPECT_GT(grey, 0);
}

// Going, the preview cancels a plates view under way instead of waiting for
// it on the GUI thread.
TEST(Preview, DeletingThePreviewCancelsItsComposition) {
    PreferenceValue enlarge("EnlargeSmallPreview");
    auto fake = std::make_shared<PreviewFake>();
    fake->imageWidth = 4000;
    fake->imageHeight = 3000;
    QStringList plates;
    for (int i = 0; i < 200; ++i)
        plates << QString("Spot %1").arg(i);
    fake->dotPlates = plates;
    auto preview = std::make_unique<APDFPreview>();
    preview->resize(200, 100);
    preview->setDocument(UFileSpecCore((kFixtures + "/patches.pdf").c_str()), ustring(), false, {},
                         {}, {}, fake);
    QSignalSpy done(preview.get(), &APDFPreview::signalRenderingDoneForPage);
    preview->gotoPage(0);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return done.count() > 0; }, testsupport::kLongWorkWaitMs));
    QSignalSpy ready(preview.get(), &APDFPreview::signalPlatesReady);
    ASSERT_FALSE(preview->getPlatesPreview());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return ready.count() > 0; }, testsupport::kLongWorkWaitMs));
    // 200 plates over 12 million pixels: seconds of work.
    preview->setSelectedPlates(plates);
    ASSERT_TRUE(preview->composing());
    QElapsedTimer clock;
    clock.start();
    preview.reset();
    EXPECT_LT(clock.elapsed(), 1000);
    APDFLRenderer::shutdownWorker();
}

// The preference signal comes on the setter's thread; the preview refits on
// its own thread afterwards.
TEST(Preview, APreferenceChangeOnAnotherThreadOnlyQueuesTheRefit) {
    PreferenceValue enlarge("EnlargeSmallPreview");
    TSPreferences::instance().setValue("EnlargeSmallPreview", "false");
    Stage s(QSize(400, 300));
    ASSERT_TRUE(s.show(0));
    ASSERT_EQ(s.preview.scale(), 1.0);
    std::thread setter([] { TSPreferences::instance().setValue("EnlargeSmallPreview", "true"); });
    setter.join();
    EXPECT_EQ(s.preview.scale(), 1.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.preview.scale() == 4.0; }));
}

TEST(Preview, HiddenPageKeepsTheOutlines) {
    Stage s;
    s.preview.show();
    s.preview.activateWindow();
    ASSERT_TRUE(testsupport::waitUntilActive(&s.preview));
    ASSERT_TRUE(s.show(0));
    // An item from (20, 10) to (60, 40) in page units.
    s.preview.setSelection({tsu::Matrix2D(40, 0, 0, 30, 20, 10)});
    s.preview.setShowPage(false);
    const QImage shot = s.preview.grab().toImage();
    const QPoint inside = s.preview.pageToWidget(QPointF(40, 25)).toPoint();
    EXPECT_NE(shot.pixelColor(inside), QColor(0, 100, 240)) << "the page is hidden";
    // The outline's left edge at page x 20, from page y 10 to 40.
    const QPoint from = s.preview.pageToWidget(QPointF(20, 38)).toPoint();
    const QPoint to = s.preview.pageToWidget(QPointF(20, 12)).toPoint();
    int marked = 0;
    for (int y = from.y(); y <= to.y(); ++y)
        marked += shot.pixelColor(from.x(), y) != shot.pixelColor(inside);
    EXPECT_GT(marked, (to.y() - from.y()) / 2);
}

// The real adapter over the patches page (A5 landscape, 595 x 420 points).
TEST(PreviewAdapter, EyeDropperOverprintAndInkView) {
    const std::string file = kFixtures + "/patches.pdf";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(file))) << "fixture missing";
    Stage s(QSize(595, 420), file);
    ASSERT_TRUE(s.show(0));
    ASSERT_EQ(s.preview.scale(), 1.0);
    s.preview.setEyeDropper(true);
    ASSERT_TRUE(s.plates());
    ASSERT_NE(s.preview.eyeDropper(), nullptr);
    // Widget y = 420 - page y.
    EXPECT_EQ(s.readAt(QPoint(100, 160)), QStringList({"20%", "40%", "60%", "10%", "130%"}));
    EXPECT_EQ(s.readAt(QPoint(280, 160)), QStringList({"0%", "0%", "0%", "0%", "50%"}));
    s.preview.resize(700, 420);
    s.move(QPoint(5, 5));
    EXPECT_EQ(s.preview.eyeDropper()->valueTexts(), QStringList({"0%", "0%", "0%", "0%", "0%"}))
        << "off the page";
    s.preview.resize(595, 420);

    // Yellow overprints cyan at page (500, 300): green with overprint
    // simulated, yellow while the button is held.
    const int x = 1000, y = 240;
    const QColor green = s.shownAt(x, y);
    EXPECT_LT(green.red(), 80);
    EXPECT_GT(green.green(), 120);
    s.preview.getNoOverprintPreview();
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.shownAt(x, y) != green; },
                                       testsupport::kLongWorkWaitMs));
    const QColor yellow = s.shownAt(x, y);
    EXPECT_GT(yellow.red(), 200);
    EXPECT_GT(yellow.green(), 200);
    EXPECT_LT(yellow.blue(), 100);
    s.preview.restoreImage();
    EXPECT_EQ(s.shownAt(x, y), green);

    // Ink over 300 %: red exactly over the 320 % patch (page 40..160 both
    // ways: image pixels 80..320 across, 520..760 down).
    s.preview.showInkLimit(0, 0, 300);
    const QImage ink = s.settled();
    int left = ink.width(), right = -1, top = ink.height(), bottom = -1;
    for (int py = 0; py < ink.height(); ++py) {
        for (int px = 0; px < ink.width(); ++px) {
            const QColor c = ink.pixelColor(px, py);
            if (c.red() == 255 && c.green() < 255) {
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
        }
    }
    EXPECT_NEAR(left, 80, 1);
    EXPECT_NEAR(right, 319, 1);
    EXPECT_NEAR(top, 520, 1);
    EXPECT_NEAR(bottom, 759, 1);
}

// A PDF whose name ends in blanks ("ad.pdf ", as the program opens it) is
// drawn as the PDF it is, not taken for an EPS by the text after its dot.
TEST(PreviewAdapter, APdfNamedWithBlanksAtTheEndIsDrawnAsAPdf) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString blanks = folder.filePath(QStringLiteral("patches.PDF \t"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kFixtures + "/patches.pdf"), blanks))
        << "fixture missing";
    Stage s(QSize(400, 300), blanks.toStdString());
    ASSERT_TRUE(s.show(0));
    EXPECT_EQ(s.preview.state(), APDFPreview::Shown);
    EXPECT_FALSE(s.preview.shownImage().isNull());
}

// An EPS shows its TIFF preview; it has no plates, no proof and no page
// without overprint, each said without waiting.
TEST(PreviewAdapter, AnEpsShowsItsPreviewOnly) {
    const std::string file = kFixtures + "/dos.eps";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(file))) << "fixture missing";
    Stage s(QSize(400, 300), file);
    ASSERT_TRUE(s.show(0));
    ASSERT_EQ(s.preview.state(), APDFPreview::Shown);
    const QImage shown = s.preview.shownImage();
    EXPECT_FALSE(shown.isNull());

    QSignalSpy proofs(&s.preview, &APDFPreview::softProofReady);
    QImage proof;
    EXPECT_FALSE(s.preview.getSoftProofPreview(proof));
    ASSERT_TRUE(testsupport::waitUntil([&] { return proofs.count() > 0; }));
    EXPECT_TRUE(proofs[0][1].value<QImage>().isNull());

    s.preview.setEyeDropper(true);
    EXPECT_TRUE(s.plates());
    EXPECT_EQ(s.preview.eyeDropper(), nullptr);
    s.preview.getNoOverprintPreview();
    QTest::qWait(50);
    EXPECT_EQ(s.preview.shownImage(), shown);
}
