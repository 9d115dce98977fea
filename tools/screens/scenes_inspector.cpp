// The inspector's page preview over the patches fixture (tests/data/preview):
// the page, overprint held, plates, the ink view with the eye dropper, the
// magnifier and a page that cannot be drawn.
#include "Stage.h"

// Built when the preview fixtures and the inspector library are there.
#ifdef TS_PREVIEW_FIXTURES
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"

#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Draws the page preview in seven states, each on a fresh APDFPreview that showPatches loads with
// a PDF and runs until its first page is drawn. A scene then changes one thing, such as the
// plates, the ink limit or a tool, and runs events again until the result is there. Rendering
// happens outside the call that asks for it, so every later step depends on these waits, and the
// renderer's worker is shut down at the end of each scene.
constexpr QSize kSize(640, 460);

// A preview of the fixture page, its image arrived; null when it did not.
APDFPreview* showPatches(Stage& stage, const QString& file = QString()) {
    auto* preview = new APDFPreview;
    stage.keepWidget(preview);
    stage.atEnd([] { APDFLRenderer::shutdownWorker(); });
    preview->resize(kSize);
    // An empty name means the fixture; the failing scene passes its own file instead.
    const QString path = file.isEmpty() ? QStringLiteral(TS_PREVIEW_FIXTURES "/patches.pdf") : file;
    preview->setDocument(UFileSpecCore(path.toUtf8().constData()), ustring(), false, {}, {}, {});
    bool arrived = false;
    QObject::connect(preview, &APDFPreview::signalRenderingDoneForPage, preview,
                     [&arrived] { arrived = true; });
    // Asked for after the signal is connected, so the page's completion cannot slip by unnoticed.
    preview->gotoPage(0);
    preview->show();
    // The preview is returned whether or not the image came before the limit.
    runEvents(120000, [&] { return arrived; });
    return preview;
}

// Runs events until the preview's image changed from the one given.
void waitForChange(APDFPreview* preview, const QImage& before) {
    // Compares cache keys, not pixels: a new image counts as a change even if it looks the same.
    // The caller must take its copy before it starts the change.
    runEvents(120000, [&] { return preview->shownImage().cacheKey() != before.cacheKey(); });
}

void waitForPlates(APDFPreview* preview) {
    // When the plates are already there no signal needs to be awaited, and the function returns at
    // once.
    if (preview->getPlatesPreview())
        return;
    bool ready = false;
    QObject::connect(preview, &APDFPreview::signalPlatesReady, preview, [&ready] { ready = true; });
    runEvents(120000, [&] { return ready; });
}

std::vector<Scene> inspectorScenes() {
    return {
        {"preview-plain", "page preview: the patches page with overprint simulated", kSize,
         [](Stage& s) { showPatches(s); }},
        {"preview-overprint-held", "page preview: overprint button held (page without overprint)",
         kSize,
         [](Stage& s) {
             APDFPreview* preview = showPatches(s);
             // Held from before the button's action, as waitForChange needs the old image to
             // compare with.
             const QImage before = preview->shownImage();
             preview->getNoOverprintPreview();
             waitForChange(preview, before);
         }},
        {"preview-one-plate", "page preview: the Magenta plate alone, in grey", kSize,
         [](Stage& s) {
             APDFPreview* preview = showPatches(s);
             preview->setSelectedPlates({"Magenta"});
             waitForPlates(preview);
             // A second wait, because having the plates does not mean that the chosen ones have
             // been put together into the shown image.
             runEvents(120000, [preview] { return !preview->composing(); });
         }},
        {"preview-two-plates", "page preview: Cyan and Yellow together, each in its ink", kSize,
         [](Stage& s) {
             APDFPreview* preview = showPatches(s);
             preview->setSelectedPlates({"Cyan", "Yellow"});
             waitForPlates(preview);
             runEvents(120000, [preview] { return !preview->composing(); });
         }},
        {"preview-ink-eyedropper",
         "page preview: total ink over 300 % in red, eye dropper over the C20 M40 Y60 K10 patch",
         QSize(),
         [](Stage& s) {
             APDFPreview* preview = showPatches(s);
             preview->setEyeDropper(true);
             preview->showInkLimit(0, 0, 300);
             waitForPlates(preview);
             // Page point (100, 260) is the middle of a 120 by 120 patch with its corner at (40,
             // 200): 40 + 60 and 200 + 60. The conversion keeps it there at whatever scale the
             // page is shown.
             const QPoint at = preview->pageToWidget(QPointF(100, 260)).toPoint();
             QMouseEvent move(QEvent::MouseMove, at, preview->mapToGlobal(at), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
             // The event is delivered directly and handled before the call returns; the real
             // pointer does not move.
             QCoreApplication::sendEvent(preview, &move);
             runEvents(120000, [preview] { return !preview->composing(); });
         }},
        {"preview-magnifier", "page preview: the magnifier held over the overprint patches", kSize,
         [](Stage& s) {
             APDFPreview* preview = showPatches(s);
             preview->setMagnifyTool(true);
             // The overprint patches start at (400, 200) and (440, 240) and are 120 wide and high.
             // They overlap from (440, 240) to (520, 320), whose middle is (480, 280).
             const QPoint at = preview->pageToWidget(QPointF(480, 280)).toPoint();
             // No release follows, so the magnifier is still held when the picture is taken.
             QTest::mousePress(preview, Qt::LeftButton, {}, at);
         }},
        {"preview-failed", "page preview: a file that cannot be drawn", kSize,
         [](Stage& s) {
             auto folder = std::make_shared<QTemporaryDir>();
             const QString file = folder->filePath("damaged.pdf");
             QFile out(file);
             if (out.open(QIODevice::WriteOnly))
                 out.write("%PDF-1.4\nthis is not a page\n");
             // Closing writes out the buffered bytes before the preview opens the file.
             out.close();
             showPatches(s, file);
             // The empty function exists for its capture: QTemporaryDir deletes the folder when
             // destroyed, so this copy keeps the file on disk until the scene ends.
             s.atEnd([folder] {});
         }},
    };
}

SceneRegistration reg(&inspectorScenes);

} // namespace

#endif
