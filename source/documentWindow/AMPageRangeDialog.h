// The page-range dialog of a layout export: all pages, the layout's current
// page, or a typed list of page labels and ranges. The answer is a list of
// absolute page ranges.
#pragma once

#include <QDialog>

class BPageRangeList;
class BPageRangeAbsoluteList;
class QCloseEvent;
class QLineEdit;
class QRadioButton;

class AMPageRangeDialog : public QDialog {
    Q_OBJECT

  public:
    // currentPage 0 means the layout has none; a page outside the labels
    // counts as none.
    AMPageRangeDialog(QWidget* parent, const BPageRangeList& pageLabels,
                      BPageRangeAbsoluteList& result, int currentPage);

    // Without a dialog for fewer than two pages (all pages) or a selection
    // (the current page, page 1 when that is not a page of the layout);
    // else the dialog's answer. True to go on with the export.
    static bool run(QWidget* parent, const BPageRangeList& pageLabels,
                    BPageRangeAbsoluteList& result, int currentPage, bool selectionBased);

    // The choice of the last dialog accepted or refused: 0 all pages, 1 the
    // current page, 2 a range. Kept for the program run.
    static int& lastPageChoice();

    void accept() override;

    bool alertOpen() const { return mAlertOpen; }
    QLineEdit* rangeEdit() const { return mRangeEdit; }
    QRadioButton* allPagesRadio() const { return mAllPagesRadio; }
    QRadioButton* currentPageRadio() const { return mCurrentPageRadio; }
    QRadioButton* rangeRadio() const { return mRangeRadio; }

  public slots:
    void on_radio_range(bool i_v);
    void on_alert_finished(int);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    const BPageRangeList* mPageLabels;
    BPageRangeAbsoluteList* mResult;
    int mCurrentPage;
    bool mAlertOpen = false;
    QLineEdit* mRangeEdit = nullptr;
    QRadioButton* mAllPagesRadio = nullptr;
    QRadioButton* mCurrentPageRadio = nullptr;
    QRadioButton* mRangeRadio = nullptr;
};
