#include "Checks/InkCoverageRender.h"

#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/RenderPriority.h"
#include "APDFLAPI/RenderProcess.h"
#include "Base/UPdfDebugging.h"
#include "utils/log/Logger.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

namespace {

// Pages are drawn at two pixels per point; the sample window is measured in
// the same unit.
constexpr int32_t kInkRenderResolution = 144;

class AdapterSource : public SeparationSource {
  public:
    APDFLAPI::RenderStatus Render(const InkRenderJob& inJob, int32_t inPage,
                                  APDFLAPI::PageBoxRecord& outPage,
                                  APDFLAPI::Separations& outPlates) override {
        APDFLAPI::APDFLENGINE* engine = APDFLAPI::APDFLENGINE::instance();
        if (engine == nullptr)
            return APDFLAPI::RenderStatus::failed("the renderer could not start");
        return engine->renderSeparations(inJob.file, inJob.password, inPage,
                                         APDFLAPI::RenderSize{kInkRenderResolution, -1.0},
                                         inJob.rgbProfile, inJob.cmykProfile, inJob.grayProfile,
                                         outPage, outPlates, APDFLAPI::WatermarkSettings());
    }
    // The adapter keeps its renderer running for the next request of the
    // same document; a check run asks for nothing more, so it ends with its
    // copy of the document.
    void Finish() override { APDFLAPI::ClearSeparationCache(); }
};

} // namespace

std::shared_ptr<SeparationSource> AdapterSeparationSource() {
    return std::make_shared<AdapterSource>();
}

uint64_t StartAdapterSeparationsAhead(const InkRenderJob& inJob) {
    return APDFLAPI::StartSeparationsAhead(inJob.rgbProfile, inJob.cmykProfile, inJob.grayProfile,
                                           APDFLAPI::RenderSize{kInkRenderResolution, -1.0});
}

InkCoverageRender::InkCoverageRender(InkRenderJob inJob, std::shared_ptr<SeparationSource> inSource)
    : mJob(std::move(inJob)), mSource(std::move(inSource)) {
    mResults.reserve(size_t(std::max(mJob.pageCount, 0)));
    mThread = boost::thread([this] { Run(); });
}

InkCoverageRender::~InkCoverageRender() {
    if (!mThread.joinable())
        return;
    mThread.interrupt();
    // The destroying thread may itself be interrupted (a cancelled job);
    // the wait must not throw from here.
    boost::this_thread::disable_interruption noInterruption;
    mThread.join();
}

const std::vector<TACPageResult>& InkCoverageRender::Join() {
    if (mThread.joinable())
        mThread.join();
    return mResults;
}

void InkCoverageRender::Run() {
    // Page after page, the previews of the window wait: none starts between
    // two pages only to be stopped at the next.
    const APDFLAPI::DocumentRenderDemand demand;
    try {
        for (int32_t page = 0; page < mJob.pageCount; ++page) {
            boost::this_thread::interruption_point();
            if (!RenderPage(page))
                break;
        }
    } catch (const boost::thread_interrupted&) {
        // Cancelled between pages: the later pages get no result.
    } catch (...) {
        // Nothing leaves the thread; the pages without a result are not
        // reported.
    }
    try {
        boost::this_thread::disable_interruption noInterruption;
        mSource->Finish();
    } catch (...) {
        TS_LOG_WARN("InkCoverageRender::Run") << "the renderer could not be ended";
    }
}

bool InkCoverageRender::RenderPage(int32_t inPage) {
    TACPageResult result;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const std::chrono::milliseconds limit = size_t(inPage) < mJob.pageTimeLimits.size()
                                                ? mJob.pageTimeLimits[size_t(inPage)]
                                                : std::chrono::milliseconds(0);
    try {
        std::optional<APDFLAPI::ScopedRenderTimeLimit> limited;
        if (limit.count() > 0)
            limited.emplace(limit);
        APDFLAPI::PageBoxRecord page;
        APDFLAPI::Separations plates;
        const APDFLAPI::RenderStatus status = mSource->Render(mJob, inPage, page, plates);
        if (status.outcome == APDFLAPI::RenderStatus::Cancelled)
            return false;
        if (status.drawn()) {
            const double drawn = seconds();
            boost::this_thread::interruption_point();
            const Rect2D rect(page.x, page.y, page.width, page.height);
            result =
                MeasureInkCoverage(plates, mJob.sample, mJob.mono, rect, mJob.bleed, mJob.trim);
            result.renderSeconds = drawn;
        } else {
            result.renderSeconds = seconds();
            result.reason =
                status.reason.empty() ? std::string("the renderer failed") : status.reason;
            if (limit.count() > 0 && status.reason == "renderer timed out")
                result.reason +=
                    " (limit " + std::to_string((limit.count() + 999) / 1000) + " s for this page)";
            TS_LOG_WARN("InkCoverageRender")
                << "page " << int64_t(inPage) + 1 << " couldn't render: " << result.reason;
        }
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        TS_LOG_WARN("InkCoverageRender") << "page " << int64_t(inPage) + 1 << ": " << e.what();
        result = TACPageResult();
        result.reason = UPdfDebugging::UserFailureText(e).str();
    } catch (...) {
        result = TACPageResult();
        result.reason = "unknown failure";
    }
    mResults.push_back(result);
    return true;
}
