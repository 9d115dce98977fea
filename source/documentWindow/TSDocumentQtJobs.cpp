// The document window's jobs: run on the job dispatcher, their progress, end and priority.
#include "documentWindow/TSDocumentQt.h"

#include "app/JobDispatcher.h"
#include "documentWindow/TSDocumentQtInternal.h"
#include "utils/log/Logger.h"
#include "widgets/DesktopShell.h"
#include "widgets/ThreadRelay.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

using namespace docwindow;

// ---- jobs ------------------------------------------------------------------------------

void TSDocumentQt::stopRunningJob(bool dropCompletion) {
    if (const std::shared_ptr<TSAsyncJob> job = runningJob.lock()) {
        if (!job->ended())
            job->requestCancel(!dropCompletion);
    }
}

void TSDocumentQt::runJob(const std::shared_ptr<TSAsyncJob>& job) {
    if (!job)
        return;
    // A job replaced by a new one stops without its completion: the new
    // job's completion is the one the document hears of.
    stopRunningJob(true);
    runningJob = job;
    std::shared_ptr<ThreadRelay> relay = mProgressRelay;
    job->progress.connect([relay, this](int done, int total) {
        relay->post([this, done, total] { emit job_progress_fromThread(done, total); });
    });
    QPointer<TSDocumentQt> self(this);
    TSAsyncJob* raw = job.get();
    job->finished.connect([self, raw] {
        if (self)
            self->jobEnded(raw);
    });
    if (JobDispatcher* dispatcher = currentJobDispatcher()) {
        dispatcher->post(job);
    } else {
        TS_LOG_ERROR("TSDocumentQt::runJob") << "no job dispatcher: the job is cancelled";
        job->requestCancel(true);
    }
    updateButtons();
}

void TSDocumentQt::jobEnded(TSAsyncJob* job) {
    const std::shared_ptr<TSAsyncJob> current = runningJob.lock();
    if (current.get() != job)
        return;
    runningJob.reset();
    if (fixedView != nullptr)
        fixedView->hideProgress();
    if (inputView != nullptr)
        inputView->hideProgress();
    // The completion runs right after this and updates the window; the
    // buttons lose "Cancelling" now in case it changes no state.
    QPointer<TSDocumentQt> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->updateButtons();
    });
    if (mCloseWhenJobEnds) {
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->closeWindow();
        });
    }
}

void TSDocumentQt::jobProgress(int done, int total) {
    if (done != 0) {
        if (PDFInspectorView* view = fixedView != nullptr ? fixedView : inputView)
            view->setProgress(done, total);
        return;
    }
    // Inside the document area the window is its sub-window: that one is
    // restored and brought in front of the other documents; the main
    // window comes forward through the application.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* window = sub != nullptr ? static_cast<QWidget*>(sub) : this->window();
    if (window->isMinimized())
        window->showNormal();
    setFocus(Qt::OtherFocusReason);
    window->raise();
    if (sub != nullptr && sub->mdiArea() != nullptr)
        sub->mdiArea()->setActiveSubWindow(sub);
    else
        window->activateWindow();
    if (DesktopShell* app = DesktopShell::instance())
        app->ActivateMain();
}

bool TSDocumentQt::event(QEvent* event) {
    // A window of its own is chosen when it is activated. Inside a document
    // area the activation of the main window reaches every document, and
    // choosing another sub-window reaches none: there the area's own
    // activation of the sub-window counts.
    if (event->type() == QEvent::WindowActivate && isWindow())
        prioritiseJob();
    else if (event->type() == QEvent::ParentChange)
        followSubWindowActivation();
    return QWidget::event(event);
}

void TSDocumentQt::prioritiseJob() {
    if (const std::shared_ptr<TSAsyncJob> job = runningJob.lock())
        job->move_to_front();
}

void TSDocumentQt::followSubWindowActivation() {
    disconnect(mAreaActivation);
    mAreaActive = nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub != nullptr ? sub->mdiArea() : nullptr;
    if (area == nullptr)
        return;
    mAreaActive = area->activeSubWindow();
    mAreaActivation =
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
            // Null: the area lost its activation to another window; the
            // sub-window it had stays its choice.
            if (active == nullptr)
                return;
            const bool chosen = active != mAreaActive && active == parentWidget();
            mAreaActive = active;
            if (chosen)
                prioritiseJob();
        });
}
