/*
 * Asks which pages of a layout to export and writes them as absolute ranges into a list the caller
 * owns. The static run answers the simple cases itself and shows the dialog for the rest. accept,
 * reached through the Export button, turns the chosen radio button into ranges; typed text that
 * fails to parse keeps the dialog open, selects the faulty part and raises an alert, during which
 * close events are ignored. The choice is kept in a static and preselected by the next dialog.
 */
#include "documentWindow/AMPageRangeDialog.h"

#include "Output/PageRanges.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ModalDialogRunner.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

const char* const kTable = "TSDocument";

QString tableText(const char* key, const ustring& argument) {
    return toQString(ustring_load(ustring(key), ustring(kTable)).arg(argument));
}

// The current page when it is a page of the layout, else 0.
int pageOfLayout(const BPageRangeList& labels, int currentPage) {
    const std::int64_t total = labels.totalPages();
    return currentPage >= 1 && currentPage <= total ? currentPage : 0;
}

} // namespace

int& AMPageRangeDialog::lastPageChoice() {
    static int choice = 0;
    return choice;
}

// Keeps pointers to pageLabels and result, so both must outlive the dialog. The radio buttons
// exclude one another because they share this dialog as parent.
AMPageRangeDialog::AMPageRangeDialog(QWidget* parent, const BPageRangeList& pageLabels,
                                     BPageRangeAbsoluteList& result, int currentPage)
    : QDialog(parent), mPageLabels(&pageLabels), mResult(&result),
      mCurrentPage(pageOfLayout(pageLabels, currentPage)) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(localised_qstring(ustring("Pages to export:"), ustring(kTable))));
    left->addStretch();
    row->addLayout(left);

    auto* right = new QVBoxLayout;
    row->addLayout(right);
    auto addRow = [right](QWidget* first, QWidget* second = nullptr) {
        auto* line = new QHBoxLayout;
        line->addWidget(first);
        if (second != nullptr)
            line->addWidget(second);
        line->addStretch();
        right->addLayout(line);
    };
    mAllPagesRadio = new QRadioButton(tableText("All Pages (%0)", pageLabels.spanText()), this);
    addRow(mAllPagesRadio);
    // Without a current page the radio button stays null; accept and the switch below test for
    // that.
    if (mCurrentPage != 0) {
        mCurrentPageRadio = new QRadioButton(
            tableText("Current Page (%0)", pageLabels.pageLabel(mCurrentPage)), this);
        addRow(mCurrentPageRadio);
    }
    mRangeRadio =
        new QRadioButton(localised_qstring(ustring("Page Range:"), ustring(kTable)), this);
    // The field gets its text before textChanged is connected, so the initial text does not select
    // the range choice.
    mRangeEdit = new QLineEdit(toQString(pageLabels.compactText()), this);
    mRangeEdit->setMinimumWidth(180);
    addRow(mRangeRadio, mRangeEdit);
    connect(mRangeRadio, &QRadioButton::toggled, this, &AMPageRangeDialog::on_radio_range);
    // Typing in the field selects the range choice.
    connect(mRangeEdit, &QLineEdit::textChanged, mRangeRadio, &QRadioButton::click);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->addButton(localised_qstring(ustring("Export"), ustring(kTable)),
                       QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &AMPageRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    switch (lastPageChoice()) {
    // The remembered choice may come from another layout; without a current page here it falls
    // back to all pages.
    case 1:
        (mCurrentPageRadio != nullptr ? mCurrentPageRadio : mAllPagesRadio)->setChecked(true);
        break;
    case 2:
        mRangeRadio->setChecked(true);
        break;
    default:
        mAllPagesRadio->setChecked(true);
        break;
    }
}

bool AMPageRangeDialog::run(QWidget* parent, const BPageRangeList& pageLabels,
                            BPageRangeAbsoluteList& result, int currentPage, bool selectionBased) {
    // This test comes before selectionBased, so a selection in a layout of one page also gets the
    // whole list.
    if (pageLabels.totalPages() < 2) {
        pageLabels.toAbsoluteList(result);
        return true;
    }
    if (selectionBased) {
        // Only a page of the layout can be exported; without one, its first.
        const int page = pageOfLayout(pageLabels, currentPage);
        result.clear();
        result.ranges.emplace_back(kLabelAbsolute, page != 0 ? page : 1, 1);
        return true;
    }
    AMPageRangeDialog dialog(parent, pageLabels, result, currentPage);
    return runModalDialog(dialog) == QDialog::Accepted;
}

void AMPageRangeDialog::accept() {
    // Cleared on each attempt, so ranges parsed before an error in an earlier try do not remain.
    mResult->clear();
    if (mAllPagesRadio->isChecked()) {
        mPageLabels->toAbsoluteList(*mResult);
        lastPageChoice() = 0;
        QDialog::accept();
        return;
    }
    if (mCurrentPageRadio != nullptr && mCurrentPageRadio->isChecked()) {
        mResult->ranges.emplace_back(kLabelAbsolute, mCurrentPage, 1);
        lastPageChoice() = 1;
        QDialog::accept();
        return;
    }
    const QByteArray typed = mRangeEdit->text().toUtf8();
    std::int64_t position = 0;
    ustring failing;
    const int error =
        ParsePageRangeText(ustring(typed.toStdString()), *mPageLabels, *mResult, position, failing);
    lastPageChoice() = 2;
    if (error == 0) {
        QDialog::accept();
        return;
    }
    // The offending text, trimmed as the elements are, is quoted and
    // selected (positions in characters of the field).
    std::string quoted = failing.str();
    const std::size_t lead = quoted.find_first_not_of(" \t\r\n");
    if (lead == std::string::npos) {
        position += static_cast<std::int64_t>(quoted.size());
        quoted.clear();
    } else {
        position += static_cast<std::int64_t>(lead);
        quoted = quoted.substr(lead, quoted.find_last_not_of(" \t\r\n") - lead + 1);
    }
    failing = ustring(quoted);
    // The position counts UTF-8 bytes while setSelection counts characters, so the text before it
    // is decoded and measured: in "é, x" the x is at byte 4 but character 3. The clamp keeps the
    // length within the typed bytes.
    const QString before = QString::fromUtf8(
        typed.constData(), static_cast<int>(std::clamp<std::int64_t>(position, 0, typed.size())));
    mRangeEdit->setSelection(before.size(), toQString(failing).size());
    // Set before the alert is raised and cleared by on_alert_finished. The callback uses this
    // dialog, so closeEvent ignores close requests in the meantime.
    mAlertOpen = true;
    showCriticalMessageLater(
        this, [this](int result) { on_alert_finished(result); },
        tableText("Invalid page range \"%0\".", failing), QString());
}

// toggled also fires when the button is switched off, and then the focus must stay where the user
// put it.
void AMPageRangeDialog::on_radio_range(bool i_v) {
    if (i_v)
        mRangeEdit->setFocus(Qt::OtherFocusReason);
}

void AMPageRangeDialog::on_alert_finished(int) {
    mAlertOpen = false;
}

void AMPageRangeDialog::closeEvent(QCloseEvent* event) {
    if (mAlertOpen)
        event->ignore();
    else
        event->accept();
}
