// The accept-as and send-as dialogs (a folder popup filled from an
// accept-paths file, the on-hold variants, a folder too deep for any name)
// and the page-range dialog of a layout export, also with its alert.
#include "Stage.h"

#include "Output/PageRanges.h"
#include "documentWindow/AMAcceptAsDialog.h"
#include "documentWindow/AMPageRangeDialog.h"
#include "ticketHandling/TicketSettings.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// A data folder whose accept-paths file names two folders beside it, and an
// Accept folder; everything is put back after the picture.
void prepareFolders(Stage& stage, const QString& acceptFolder = QString()) {
    // Shared with the undo below, because the directory is removed with its last owner and the
    // dialog needs it after this function returns.
    auto folder = std::make_shared<QTemporaryDir>();
    const QString root = folder->path();
    QDir(root).mkpath(QStringLiteral("Accepted"));
    QDir(root).mkpath(QStringLiteral("Press Room"));
    QDir(root).mkpath(QStringLiteral("Weekend Edition"));
    QFile paths(root + QStringLiteral("/TessarinAcceptPaths.cfg"));
    if (paths.open(QIODevice::WriteOnly))
        paths.write(QStringLiteral("# folders of the press room\n"
                                   "Press Room\t%1/Press Room\n-\t%1/Press Room\n"
                                   "Weekend Edition\t%1/Weekend Edition\n")
                        .arg(root)
                        .toUtf8());
    paths.close();
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setApplicationDataFolder(ustring(root.toStdString()));
    // Without an argument this is the Accepted folder made above; a path given by the caller is
    // taken as it is and not created.
    preferences.setValue(
        ustring("AcceptFolder"),
        ustring((acceptFolder.isEmpty() ? root + QStringLiteral("/Accepted") : acceptFolder)
                    .toStdString()));
    // Must follow the settings above and come before the dialog is made, so that paths remembered
    // from an earlier scene do not fill its popup.
    AMAcceptAsDialog::forgetAcceptPaths();
    // The stage deletes its windows before it runs this, so the dialog is gone when the settings
    // are cleared.
    stage.atEnd([folder] {
        AMAcceptAsDialog::forgetAcceptPaths();
        TSPreferences::instance().setApplicationDataFolder(ustring());
        TSPreferences::instance().setValue(ustring("AcceptFolder"), ustring());
        setConfigValue(ustring("SUPPORTS_ON_HOLD"), ustring());
    });
}

void showAcceptAs(Stage& stage, bool sending, bool forcedOnHold) {
    prepareFolders(stage);
    auto* dialog = new AMAcceptAsDialog(nullptr, ustring("Ad_<PAGE>.pdf"), sending, true,
                                        forcedOnHold, 23, false);
    stage.keepWidget(dialog);
    dialog->show();
}

void showFolderTooDeep(Stage& stage) {
    // A slash and 4100 letters make 4101 characters, beyond the 4096 bytes Linux allows for a
    // path. The folder is only named in the preference, never created.
    prepareFolders(stage, QStringLiteral("/") + QString(4100, QLatin1Char('f')));
    auto* dialog =
        new AMAcceptAsDialog(nullptr, ustring("Ad_<PAGE>.pdf"), false, true, false, 242, false);
    stage.keepWidget(dialog);
    dialog->show();
}

// A layout labelled i, ii, 1, 2, 3, its current page the second "1".
struct Layout {
    BPageRangeList labels;
    BPageRangeAbsoluteList result;
};

AMPageRangeDialog* showPageRange(Stage& stage) {
    // Held by the undo so that both lists outlive this function: the dialog stays open after it
    // returns.
    auto layout = std::make_shared<Layout>();
    layout->labels.ranges.emplace_back(kLabelLowerRoman, 1, 2);
    layout->labels.ranges.emplace_back(kLabelDecimal, 1, 3);
    // Cleared before the dialog is made, so that a choice left by an earlier scene cannot show,
    // and again at the end.
    AMPageRangeDialog::lastPageChoice() = 0;
    stage.atEnd([layout] { AMPageRangeDialog::lastPageChoice() = 0; });
    auto* dialog = new AMPageRangeDialog(nullptr, layout->labels, layout->result, 3);
    stage.keepWidget(dialog);
    dialog->show();
    return dialog;
}

void showPageRangeAlert(Stage& stage) {
    AMPageRangeDialog* dialog = showPageRange(stage);
    // Waits for the dialog to be on the screen before the range is entered. The layout has labels
    // i and ii, but none that reads 4 or x, so accept() meets a range to refuse.
    stage.whenShown([dialog] {
        dialog->rangeEdit()->setText(QStringLiteral("i-ii, 4, x"));
        dialog->accept();
    });
}

std::vector<Scene> acceptScenes() {
    return {
        {"accept-as", "accept-as dialog: name and destination popup", QSize(),
         [](Stage& s) { showAcceptAs(s, false, false); }},
        {"send-as", "send-as dialog: Send and Upload into Vaultmere Cloud", QSize(),
         [](Stage& s) { showAcceptAs(s, true, false); }},
        {"send-as-on-hold", "send-as dialog: the job forced on hold", QSize(),
         [](Stage& s) { showAcceptAs(s, true, true); }},
        {"accept-as-folder-too-deep", "accept-as dialog: a folder too deep for any name", QSize(),
         [](Stage& s) { showFolderTooDeep(s); }},
        {"page-range", "page-range dialog: labels i, ii, 1-3, current page 1", QSize(),
         [](Stage& s) { showPageRange(s); }},
        {"page-range-alert", "page-range dialog: an invalid range refused", QSize(),
         [](Stage& s) { showPageRangeAlert(s); }},
    };
}

// The constructor stores only the function's address; the scenes are built later, when
// withRegisteredScenes calls it.
SceneRegistration reg(&acceptScenes);

} // namespace
