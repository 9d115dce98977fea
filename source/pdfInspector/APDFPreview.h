// The page preview of the inspector: the current page as its renderer draws
// it, fitted into the widget, with the outlines of the selected items, the
// plates (one in grey, several each in its ink, multiplied), the total-ink
// view, the page without overprint simulation, a magnifier and an eye
// dropper that reads the ink under the cursor.
//
// Every render goes through the renderer's queue (the PDF renderer renders
// on its worker thread): the GUI thread never waits for the adapter. An
// action that needs plates or another image is remembered and completes when
// its render arrives.
#pragma once

#include "pdfInspector/AbstractRenderer.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Point2D.h"

#include <boost/signals2/connection.hpp>

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class ThreadRelay;

Q_DECLARE_METATYPE(tsu::Point2D)

// The ink readout beside the cursor: C, M, Y and K of the pixel under it and
// the total of every plate, in percent.
class EyeDropper : public QWidget {
    Q_OBJECT
  public:
    EyeDropper();
    void setValues(int inCyan, int inMagenta, int inYellow, int inBlack, int inTotal);
    // The texts shown: C, M, Y, K, then the total ("20%").
    QStringList valueTexts() const;

  private:
    QLabel* mValues[4] = {};
    QLabel* mTotal = nullptr;
};

// The geometry of a preview: the page rectangle and the rectangle of it that
// is shown (page units, y upwards), fitted into the widget (y downwards),
// centred horizontally and touching the top.
class APreview : public QWidget {
    Q_OBJECT
  public:
    explicit APreview(QWidget* inParent = nullptr);
    // 2 while the magnifier is on, else the fit scale.
    double scale() const { return mMagnifying ? 2.0 : mFitScale; }
    double fitScale() const { return mFitScale; }
    // Where the page is drawn in the widget (the magnifier's place while it
    // is on).
    QRectF imageRect() const;
    QRectF targetRect() const { return mTarget; }
    // The page rectangle of the image shown (points, or pixels of an EPS
    // preview).
    QRectF pageRect() const { return mPageRect; }
    QPointF pageToWidget(const QPointF& inPage) const;
    QPointF widgetToPage(const QPointF& inWidget) const;

  protected:
    // Does nothing until a page of non-zero size is known.
    virtual void fitToView();

    bool mPageKnown = false;
    QRectF mPageRect;
    QRectF mVisible;
    QRectF mTarget;
    double mFitScale = 1.0;
    bool mMagnifying = false;
    QPointF mMagnifierCentre;
};

class APDFPreview : public APreview {
    Q_OBJECT
  public:
    enum State { Nothing = 0, Rendering = 1, Shown = 2, Failed = 3 };

    explicit APDFPreview(QWidget* inParent = nullptr);
    ~APDFPreview() override;

    // A PDF gets the PDF renderer, any other existing file the EPS preview,
    // a missing file or a folder no renderer. The service stands in for the
    // adapter (tests, benchmarks); the view then shows page 0 by gotoPage.
    void setDocument(const UFileSpecCore& inPath, const ustring& inPassword, bool inMonochrome,
                     const UFileSpecCore& inProfile1, const UFileSpecCore& inProfile2,
                     const UFileSpecCore& inProfile3,
                     std::shared_ptr<class PageRenderService> inService = nullptr);
    void gotoPage(int inPage);
    int page() const { return mPage; }
    State state() const { return mState; }
    AbstractRenderer* renderer() const { return mRenderer.get(); }

    // True when the plates of the page are here; otherwise asks for them
    // (once per page) and answers false: signalPlatesReady follows.
    bool getPlatesPreview();
    // The soft proof of the page into the display profile, when it is here;
    // otherwise asks for it and answers false: softProofReady follows (with
    // a null image when it cannot be drawn, always so for an EPS).
    bool getSoftProofPreview(QImage& outImage);
    // The profile a soft proof goes into (the monitor's); empty: none.
    void setDisplayProfile(const UFileSpecCore& inProfile) { mDisplayProfile = inProfile; }
    // Shows the page without overprint simulation while held; the image is
    // asked for when missing and shown on arrival unless released since.
    void getNoOverprintPreview();
    void restoreImage();
    // The plates to show: none the page, one in grey, several each in its
    // ink, multiplied.
    void setSelectedPlates(const QStringList& inPlates);
    QStringList selectedPlates() const { return mSelectedPlates; }
    // What the preview outlines and shows (read by tests and tools).
    const std::vector<tsu::Matrix2D>& selection() const { return mSelection; }
    bool zoomToSelection() const { return mZoomToSelection; }
    // False while the page is hidden (the outlines alone are drawn).
    bool showsPage() const { return mShowPage; }
    bool showsInkView() const { return mDisplay == Display::InkView; }
    double inkLimit() const { return mInkLimit; }
    // The ink of spot plates in the multiplied view (others draw grey).
    void setSpotColours(const QMap<QString, QColor>& inColours) { mSpotColours = inColours; }
    void showPlates();
    // Total ink above the third limit (percent) in red over the page
    // lightened halfway to white; 0 only lightens.
    void showInkLimit(double inLimit1, double inLimit2, double inLimit3);
    // Cyan, Magenta, Yellow, Black, then the page's other plates by name
    // (those here; the others follow signalPlatesReady).
    void plateNames(QStringList& outNames);
    void setSelection(const std::vector<tsu::Matrix2D>& inPlacements);
    void setZoomToSelection(bool inOn);
    void setMagnifyTool(bool inOn);
    void setShowPage(bool inOn);
    void setEyeDropper(bool inOn);
    EyeDropper* eyeDropper() const { return mEyeDropper.get(); }
    // What is on the page now (the normal image, the page without
    // overprint, a plates view or the ink view); null when none.
    QImage shownImage() const { return mShown; }
    // A plates view or ink view is being put together off the GUI thread;
    // it is shown when done unless something else was shown meanwhile.
    bool composing() const { return mComposing; }

  public slots:
    void clearSelection();

  signals:
    void signalScaleChange(double in_scale);
    void signalRenderingDoneForPage(int);
    void selectMouseDown(tsu::Point2D i_pt);
    // The plates of the page arrived (an empty set when it has none).
    void signalPlatesReady(int);
    // The soft proof asked for by getSoftProofPreview (null: none).
    void softProofReady(int i_page, QImage i_image);

  protected:
    void mousePressEvent(QMouseEvent* inEvent) override;
    void mouseReleaseEvent(QMouseEvent* inEvent) override;
    void mouseMoveEvent(QMouseEvent* inEvent) override;
    void leaveEvent(QEvent* inEvent) override;
    void paintEvent(QPaintEvent* inEvent) override;
    void resizeEvent(QResizeEvent* inEvent) override;
    void fitToView() override;

  private slots:
    void renderingDoneMainThread(int i_page, int i_type, QImage i_image, float i_x, float i_y,
                                 float i_width, float i_height, QImage i_display);
    void separationsDoneMainThread(int i_page, APDFLAPI::Separations i_plates);
    // The preference change, queued onto the GUI thread.
    void preferenceChanged(const QString& inKey);

  private:
    enum class Display { Page, NoOverprint, Plates, InkView };
    class Composer;

    std::unique_ptr<AbstractRenderer> mRenderer;
    // Results of an earlier renderer still queued carry an older number.
    int mGeneration = 0;
    bool mEps = false;
    bool mMonochrome = false;
    UFileSpecCore mProfiles[3];
    UFileSpecCore mDisplayProfile;

    int mPage = 0;
    State mState = Nothing;
    QImage mImage;
    QImage mNoOverprint;
    QImage mShown;
    // The same three in the screen's native format, drawn without a
    // conversion; made off the GUI thread (the render worker, the composer),
    // else from mShown when first painted.
    QImage mImageDisplay;
    QImage mNoOverprintDisplay;
    QImage mShownDisplay;
    Display mDisplay = Display::Page;
    bool mHoldNoOverprint = false;
    bool mNoOverprintAsked = false;
    bool mProofWanted = false;
    bool mProofAsked = false;
    double mInkLimit = 0;

    APDFLAPI::Separations mPlates;
    bool mPlatesHere = false;
    bool mPlatesAsked = false;
    bool mWantPlates = false;
    QStringList mSelectedPlates;
    QMap<QString, QColor> mSpotColours;

    std::vector<tsu::Matrix2D> mSelection;
    bool mZoomToSelection = false;
    bool mShowPage = true;
    bool mMagnifyTool = false;
    QPoint mLastMouse;
    int mDashOffset = 0;
    QTimer mAnimation;

    bool mWantEyeDropper = false;
    std::unique_ptr<EyeDropper> mEyeDropper;

    std::shared_ptr<ThreadRelay> mRelay;
    boost::signals2::connection mPreferenceConnection;

    void fitAndAnnounceScale();
    void zoom();
    void showImage(const QImage& inImage, const QImage& inDisplay);
    // Asks the renderer for what the page's pending actions need, once the
    // page image is here.
    void requestPending();
    void requestPlates();
    void updateEyeDropper(const QPoint& inPosition);
    // A composition: the image, or null when it cannot be made or the flag
    // (set when the preview goes) cancels it.
    using Job = std::function<QImage(const std::atomic<bool>&)>;
    // Hands the composition to the composer thread; the newest order wins.
    void compose(Job inJob);
    void composedMainThread(int inGeneration, QImage inImage, QImage inDisplay);

    // The plates and ink views are put together on this thread; its results
    // carry the generation they were ordered in, and anything shown since
    // makes them stale.
    std::unique_ptr<Composer> mComposer;
    int mComposeGeneration = 0;
    bool mComposing = false;
    void paintSelection(class QPainter& inPainter);
};
