// The inspector pane of a document window: the page preview with its tool
// bar (page button, plates, eye dropper, overprint, hide, select and
// magnifier tools), the tabs filled from a check run's analysis record
// (overview with the problem list, colours, fonts, images, details), the box
// table, the destinations line and the progress display of a running job.
//
// The widget comes from the form "PDFInspector.ui" (loadForm); the form's
// connection list reaches most slots. Two views of one document window can
// mirror each other: each view's viewStateChange goes to the other's
// otherViewStateChange, which applies the change with signals blocked so
// nothing is echoed back.
//
// The view shares ownership of the analysis record with the tab models, so
// a recheck that replaces the record while a view paints never leaves a
// model reading a freed record. GUI thread only.
#pragma once

#include "app/AnalysisRecord.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Point2D.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <boost/signals2/signal.hpp>

#include <QImage>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class APDFPreview;
class BPageRangeList;
class PreviewFinder;
class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeView;
class QTreeWidget;
class SoftProofSession;
class UFileSpecCore;

// What the view needs from the document window that hosts it.
class InspectorDocumentWindow {
  public:
    virtual ~InspectorDocumentWindow() = default;
    // The password the document was opened with (empty: none). Handed to
    // the preview only; never logged.
    virtual ustring documentPassword() const = 0;
    // The password entry of a locked file's problem list was clicked.
    virtual void askDocumentPassword() {}
};

class PDFInspectorView : public QWidget {
    Q_OBJECT
  public:
    using SoftProofFinishedSignal = boost::signals2::signal<void(umessage&)>;

    explicit PDFInspectorView(QWidget* parent = nullptr);
    ~PDFInspectorView() override;

    // Loads "PDFInspector.ui" with the parent and sets the view up; null when
    // the form is missing or does not yield a view.
    static PDFInspectorView* loadForm(InspectorDocumentWindow* documentWindow, QWidget* parent);
    // Looks up the form's widgets, sets icons, menus, tools and the tabs;
    // false (nothing set up) when the form lacks one of its widgets.
    bool setup(InspectorDocumentWindow* documentWindow);

    // ---- operations of the document window -------------------------------
    // The three splitter states, as the extra-state record holds them
    // ("splitter1".."splitter3", hexadecimal text of QSplitter::saveState).
    static void loadExtraState(QObject* view, const umessage& extraState);
    static void saveExtraState(QObject* view, umessage& extraState);
    void setProfileAndDestinations(const ustring& profileName,
                                   const std::vector<ustring>& destinations);
    // The tool row shows the progress of a running job in place of the
    // preview tools and the zoom text; a new progress ends a failure shown.
    void showProgress(const QString& text);
    void setProgress(int done, int total);
    void hideProgress();
    // Says why there is nothing to preview (a file that could not be made)
    // in place of the zoom text, and hides the preview tools, until the next
    // progress or document. Long texts are shortened on screen; the whole
    // text is the label's tool tip.
    void showFailure(const QString& text);
    // The text showFailure was given; empty when no failure is shown.
    const QString& failureShown() const { return mFailureText; }
    // Hands the file to the preview (the service stands in for the adapter
    // in tests and tools) and shows page 1.
    void setDocument(const UFileSpecCore& path, bool monochrome, const UFileSpecCore& profile1,
                     const UFileSpecCore& profile2, const UFileSpecCore& profile3,
                     std::shared_ptr<class PageRenderService> service = nullptr);
    // Replaces everything shown from the previous record (null: none).
    void setAnalysis(std::shared_ptr<const umessage> analysis);
    void nextPage();
    void previousPage();
    // Total pages of the analysis record; 1 when it has fewer than two.
    int pageCount() const;
    void updateNextPage(QAction* action) const;
    void updatePreviousPage(QAction* action) const;
    void showOverviewTab();
    void showColourTab();
    void showFontTab();
    void showImageTab();
    void showDetailsTab();
    void collapseAllLists();
    void expandAllLists();
    // Renders the current page's proof into the monitor's colours and, when
    // it arrives, shows it in a soft-proof session with these settings. A
    // proof that cannot be drawn is told to the user in words; one session
    // at a time.
    void startSoftProof(std::shared_ptr<const umessage> settings);
    // The session's result record, relayed (dropped with the view).
    SoftProofFinishedSignal softProofFinished;

    // ---- services for the tabs -------------------------------------------
    int currentPage() const { return mCurrentPage; }
    APDFPreview* preview() const { return mPreview; }
    // The analysis record and its "structure" record (null: none).
    const std::shared_ptr<const umessage>& analysis() const { return mAnalysis; }
    const std::shared_ptr<const umessage>& structure() const { return mStructure; }
    // The pages of the last finder applied.
    const std::set<int>& pageSet() const { return mPageSet; }
    void clearPageSet() { mPageSet.clear(); }
    // Finishes the finder and shows its result: the outlines on the current
    // page, or its target page (the focused list finds again once the page
    // has rendered).
    void applyFindRequest(PreviewFinder& finder);
    // True when the item lies on the current page under the point (page
    // space): the point mapped by the inverse of a placement falls in the
    // closed unit square. Degenerate placements never hit.
    bool hitsPageItem(const tsu::Point2D& point, const AnalysisPageItem& item) const;
    // structureIndexOf... over the current structure, answered from an index
    // built once per record (for searches that ask per row).
    int colourIndex(const AnalysisColour& colour) const;
    int colourSpaceIndex(const AnalysisColourSpace& space) const;
    int fontIndex(const AnalysisFont& font) const;
    // The list that has the keyboard focus finds its selection again.
    void reselectFocusedList(bool pageChange);
    // Plate selection as the plates menu does it: empty text = all plates;
    // with Ctrl the name toggles, else it becomes the only one; all plates
    // chosen is the composite again.
    void selectPlate(const QString& plate, bool control);
    void updatePageLabel();
    // The text of the last soft proof that could not be shown (tests).
    QString lastSoftProofFailure() const { return mSoftProofFailure; }

  signals:
    void viewStateChange(int i_element, int value);

  private slots:
    void setBoxesForPage();
    void on_boxTableView_selectionChanged();
    void on_imageTableView_selectionChanged();
    void on_fontsTreeView_selectionChanged();
    void on_colourTreeView_selectionChanged();
    void on_problemList_selectionChanged();
    void on_problemList_itemClicked(QModelIndex index);
    void on_overviewTreeView_selectionChanged();
    void on_splitterMoved(int, int);
    void on_preview_signalScaleChange(double in_scale);
    void on_preview_renderingDoneForPage(int in_page);
    void on_hideBtn_pressedReleased();
    void on_magSelectTool_clicked();
    void on_tabWidget_currentChanged(int i_index);
    void on_pageMenu_aboutToShow();
    void on_pageMenu_selection();
    void on_platesMenu_aboutToShow();
    void on_platesMenu_selection();
    void on_overPrintPreviewBtn_pressed();
    void on_overPrintPreviewBtn_released();
    void on_eyeDropperToolBtn_toggled(bool v);
    void on_destinationDisclosure_toggled(bool v);
    void on_contextMenuOnItemView(QPoint i_pt);
    void handlePreviewFind(tsu::Point2D i_pt);

  public slots:
    void otherViewStateChange(int i_element, int value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class PDFInspectorViewTest;

    void goToPage(int page);
    // The tool row without progress: the preview tools and the zoom text,
    // or the failure shown.
    void showToolRow();
    void clearFailure();
    void softProofArrived(int page, const QImage& image);
    void tellSoftProofFailure(const QString& text);

    InspectorDocumentWindow* mDocumentWindow = nullptr;
    // The zoom text, kept while a failure takes its place.
    QString mScaleText;
    QString mFailureText;
    // Values of "pages" of the analysis record without exception.
    int mPageCount = 0;

    QLabel* scaleLabel = nullptr;
    QLabel* progressLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QToolButton* pageButton = nullptr;
    QToolButton* platesBtn = nullptr;
    QToolButton* eyeDropperToolBtn = nullptr;
    QToolButton* overPrintPreviewBtn = nullptr;
    QToolButton* hideBtn = nullptr;
    QToolButton* selectToolBtn = nullptr;
    QToolButton* magToolBtn = nullptr;
    APDFPreview* mPreview = nullptr;
    QSplitter* mainSplitter = nullptr;
    QSplitter* overviewSplitter = nullptr;
    QSplitter* infoSplitter = nullptr;
    QTabWidget* tabWidget = nullptr;
    QToolButton* destinationDisclosure = nullptr;
    QLabel* destinationLabel = nullptr;
    QListWidget* destinationListWidget = nullptr;
    QLabel* profileName = nullptr;
    QTreeView* problemList = nullptr;
    QTreeView* overviewTreeView = nullptr;
    QTreeView* colourTreeView = nullptr;
    QTreeView* fontsTreeView = nullptr;
    QTreeView* imageTableView = nullptr;
    QLabel* dpiLabel = nullptr;
    QLabel* colourspaceLabel = nullptr;
    QLabel* bitsPerComponentsLabel = nullptr;
    QLabel* overprintLabel = nullptr;
    QLabel* angleLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    QLabel* filtersLabel = nullptr;
    QLabel* interpolateLabel = nullptr;
    QLabel* customScreenLabel = nullptr;
    QLabel* customTransferLabel = nullptr;
    QComboBox* pageMarginsChoice = nullptr;
    QComboBox* showBoundsChoice = nullptr;
    QTableView* boxTableView = nullptr;
    QTreeWidget* pdfDetailsTreeWidget = nullptr;

    QMenu* mPageMenu = nullptr;
    QMenu* mPlatesMenu = nullptr;
    std::unique_ptr<BPageRangeList> mPageLabels;
    std::set<int> mPageSet;
    int mCurrentPage = -1;
    std::shared_ptr<const umessage> mAnalysis;
    std::shared_ptr<const umessage> mStructure;

    // Soft proof: the settings waiting for the proof image of that page.
    std::shared_ptr<const umessage> mProofSettings;
    int mProofPage = -1;
    bool mProofWaiting = false;
    QString mSoftProofFailure;

    // Identity -> position in the structure's lists, built on first use.
    struct StructureIndex;
    mutable std::unique_ptr<StructureIndex> mStructureIndex;
    const StructureIndex& structureIndex() const;

    // ==== Problem list (tab 0, lower pane) ==================================
    // Declared here, defined by the problem list's own file.
    void setupProblems();
    void clearProblems();
    void showProblems();
    void showDamaged(const QString& text);
    void showPasswordProtected();
    void findSelectedProblem(bool pageChange);
    // -- problem list data members below this line --

    // ==== Overview (tab 0) ==================================================
    void setupOverview();
    void clearOverview();
    void loadOverview();
    void findOverviewSelectionInPreview(bool pageChange);
    void findOverviewRowAt(const tsu::Point2D& point);
    // -- overview data members below this line --
    // The items of each page ("pageItems" indexes), made on the first click
    // into the preview after a record and shared by the resource tabs.
    std::shared_ptr<const std::unordered_map<int, std::vector<uint64_t>>> mItemsOnPage;

    // ==== Colours (tab 1) ===================================================
    void setupColours();
    void clearColours();
    void loadColours();
    void findColourSelectionInPreview(bool pageChange);
    void findColourRowAt(const tsu::Point2D& point);
    // -- colour data members below this line --

    // ==== Fonts (tab 2) =====================================================
    void setupFonts();
    void clearFonts();
    void loadFonts();
    void findFontSelectionInPreview(bool pageChange);
    void findFontRowAt(const tsu::Point2D& point);
    // -- font data members below this line --

    // ==== Images (tab 3) ====================================================
    void setupImages();
    void clearImages();
    void loadImages();
    void clearImageDetails();
    void showImageDetails(bool pageChange);
    void findImageRowAt(const tsu::Point2D& point);
    // -- image data members below this line --

    // ==== Box table =========================================================
    // setBoxesForPage and on_boxTableView_selectionChanged are slots above.
    void setupBoxes();
    void clearBoxes();
    void loadBoundsChoice();
    void findBoxSelectionInPreview();
    // -- box data members below this line --

    // ==== Details (tab 4) ===================================================
    void setupDetails();
    // Fills the (cleared) details tree from the first "details" message;
    // nothing with null.
    void loadDetails(const umessage* details);
    // -- details data members below this line --
};

// Position in the structure's "colours", "colourspaces" or "fonts" list of
// the entry that is this very record (not an equal one); -1 when the
// structure is absent or the record is not listed.
int structureIndexOfColour(const umessage* structure, const AnalysisColour& colour);
int structureIndexOfColourSpace(const umessage* structure, const AnalysisColourSpace& space);
int structureIndexOfFont(const umessage* structure, const AnalysisFont& font);
// Inserts the position of every entry of "colours" whose "colourspace" is
// colourSpace (an int, a truncated double or a 64-bit int; -1 when missing).
void coloursInColourSpace(const umessage* structure, int colourSpace, std::set<int>& out);

// Form factories, registered with the form loader under "PDFInspectorView"
// and "APDFPreview".
QWidget* createPDFInspectorView(QWidget* parent, const QString& name);
QWidget* createAPDFPreview(QWidget* parent, const QString& name);
