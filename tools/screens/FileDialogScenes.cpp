#include "FileDialogScenes.h"

#include "Stage.h"
#include "widgets/FileDialogRunner.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The patterns of a name filter: the words between its parentheses, or
// the whole filter when it has none ("HTML (*.html *.htm)", "*.html").
QStringList filterPatterns(const QString& filter) {
    const int open = filter.indexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns =
        open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

std::unique_ptr<QFileDialog> sceneFileDialog(Stage& stage, const FileDialogRequest& request) {
    std::unique_ptr<QFileDialog> dialog = makeFileDialog(request);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const QString refused = refusedProposedName(*dialog);
    if (!refused.isEmpty())
        stage.fault(refused);
    return dialog;
}

QString refusedProposedName(const QFileDialog& dialog) {
    if (dialog.acceptMode() != QFileDialog::AcceptSave)
        return QString();
    // With no name typed the dialog's selection is its folder.
    const QFileInfo selected(dialog.selectedFiles().value(0));
    const QString name = selected.isDir() ? QString() : selected.fileName();
    const QString filter = dialog.selectedNameFilter();
    const QStringList patterns = filterPatterns(filter);
    if (name.isEmpty() || patterns.isEmpty())
        return QString();
    for (const QString& pattern : patterns)
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                .match(name)
                .hasMatch())
            return QString();
    return QStringLiteral("save dialog '%1' proposes '%2', which its filter '%3' refuses")
        .arg(dialog.windowTitle(), name, filter);
}
