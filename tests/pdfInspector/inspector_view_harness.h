// A harness window for the inspector view: the view loaded from its form,
// hosted in a top-level window the size of a document window, over a
// stand-in renderer service; and analysis records made in the test.
#pragma once

#include "gui_test.h"
#include "pdfInspector/APDFLRenderer.h"
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/PageRenderService.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace inspectortest {

// Pages of 100 x 50 points drawn 200 x 100 pixels (pale blue, the red
// channel tells the page); plates Cyan, Magenta and the spot Gold. Counts
// the renders asked for.
class ViewFake : public PageRenderService {
  public:
    void setNull(int page, bool null) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (null)
            mNull.insert(page);
        else
            mNull.erase(page);
    }
    // Proofs (render mode 2) come back without an image.
    void setProofFails(bool fails) {
        std::lock_guard<std::mutex> lock(mMutex);
        mProofFails = fails;
    }
    std::size_t calls() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

    void renderRGB(const PageRenderRequest& request, APDFLAPI::PageBoxRecord& box,
                   APDFLAPI::RGBImagePtr& out) override {
        if (!count(request.key.page) || (request.key.mode == 2 && proofFails()))
            return;
        box = APDFLAPI::PageBoxRecord{0, 0, 100, 50};
        auto image = std::make_shared<APDFLAPI::Image>();
        image->width = 200;
        image->height = 100;
        image->channels = 3;
        image->stride = 600;
        image->pixels.resize(600 * 100);
        for (std::size_t i = 0; i < image->pixels.size(); i += 3) {
            image->pixels[i] = uint8_t(180 + 5 * (request.key.page % 10));
            image->pixels[i + 1] = 210;
            image->pixels[i + 2] = 240;
        }
        out = image;
    }
    void renderSeparations(const PageRenderRequest& request, APDFLAPI::PageBoxRecord& box,
                           APDFLAPI::Separations& plates) override {
        if (!count(request.key.page))
            return;
        box = APDFLAPI::PageBoxRecord{0, 0, 100, 50};
        plates["Cyan"] = plate(200, 100, 200);
        plates["Magenta"] = plate(200, 100, 51);
        plates["Gold"] = plate(100, 50, 128);
    }

  private:
    std::mutex mMutex;
    std::set<int> mNull;
    std::size_t mCalls = 0;
    bool mProofFails = false;

    bool proofFails() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mProofFails;
    }

    bool count(int page) {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCalls;
        return mNull.count(page) == 0;
    }
    static APDFLAPI::ImagePtr plate(int width, int height, uint8_t value) {
        auto image = std::make_shared<APDFLAPI::Image>();
        image->width = width;
        image->height = height;
        image->channels = 1;
        image->stride = width;
        image->pixels.assign(std::size_t(width) * height, value);
        return image;
    }
};

class HarnessDocumentWindow : public InspectorDocumentWindow {
  public:
    ustring documentPassword() const override { return ustring(); }
};

// The window that hosts one view, shown (offscreen in the tests).
struct InspectorHarness {
    HarnessDocumentWindow documentWindow;
    std::shared_ptr<ViewFake> fake = std::make_shared<ViewFake>();
    QMainWindow window;
    PDFInspectorView* view = nullptr;

    InspectorHarness() {
        view = PDFInspectorView::loadForm(&documentWindow, &window);
        if (!view)
            throw std::runtime_error("the form PDFInspector.ui gave no view");
        window.setCentralWidget(view);
        window.resize(1100, 720);
        window.show();
        testsupport::waitUntilExposed(&window);
    }
    ~InspectorHarness() {
        window.close();
        delete view;
        APDFLRenderer::shutdownWorker();
    }

    template <class T> T* child(const char* name) const {
        T* found = view->findChild<T*>(name);
        if (!found)
            throw std::runtime_error(std::string("no widget ") + name);
        return found;
    }
    APDFPreview* preview() const { return child<APDFPreview>("apdfpreview"); }

    // A PDF of the fixtures, drawn by the fake.
    void openDocument(bool monochrome = false) {
        const std::string file = std::string(TS_PREVIEW_FIXTURES) + "/patches.pdf";
        view->setDocument(UFileSpecCore(file.c_str()), monochrome, {}, {}, {}, fake);
    }
    bool waitRendered(int page) {
        return testsupport::waitUntil(
            [&] { return preview()->page() == page && preview()->state() == APDFPreview::Shown; },
            testsupport::kLongWorkWaitMs);
    }
    bool waitPlates() {
        if (preview()->getPlatesPreview())
            return true;
        QSignalSpy ready(preview(), &APDFPreview::signalPlatesReady);
        return testsupport::waitUntil([&] { return ready.count() > 0; },
                                      testsupport::kLongWorkWaitMs) &&
               preview()->getPlatesPreview();
    }
};

// An analysis record of that many pages: one empty message per page, or
// (for very long documents) one number per page.
inline std::shared_ptr<umessage> analysisWithPages(int pages, bool asMessages = true) {
    auto record = std::make_shared<umessage>();
    for (int i = 0; i < pages; ++i) {
        if (asMessages)
            record->append<umessage>("pages", umessage_details::type_message,
                                     std::make_shared<umessage>(), true);
        else
            record->append<int>("pages", umessage_details::type_int, i, true);
    }
    return record;
}

} // namespace inspectortest
