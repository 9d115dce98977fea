// Orders to the preview's composer and its results, which count only while
// nothing else has been shown since they were ordered.
#include "pdfInspector/PreviewComposer.h"
#include "pdfInspector/APDFPreview.h"

void APDFPreview::compose(Job inJob) {
    if (!mComposer)
        mComposer = std::make_unique<Composer>(this);
    mComposing = true;
    mComposer->order(++mComposeGeneration, std::move(inJob));
}

void APDFPreview::composedMainThread(int inGeneration, QImage inImage, QImage inDisplay) {
    if (inGeneration != mComposeGeneration || !mComposing)
        return;
    mComposing = false;
    mShown = inImage;
    mShownDisplay = inDisplay;
    update();
}
