// The inspector view's plates menu: all plates or the chosen ones, the
// process plates with their icons, the page's own plates once the preview
// has them, and a choice with Ctrl that adds or takes away one plate.
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/InspectorTexts.h"
#include "pdfInspector/PDFInspectorView.h"
#include "widgets/ModifierKeys.h"

#include <QAction>
#include <QMenu>

#include <map>

// ---- plates ------------------------------------------------------------------------------

void PDFInspectorView::on_platesMenu_aboutToShow() {
    mPlatesMenu->clear();
    QStringList selected = mPreview->selectedPlates();
    QAction* all = mPlatesMenu->addAction(sharedIcon("plates.png"), inspectorText("All Plates"));
    all->setCheckable(true);
    all->setChecked(selected.isEmpty());
    connect(all, &QAction::triggered, this, &PDFInspectorView::on_platesMenu_selection);
    mPlatesMenu->addSeparator();
    // The page's own plates follow signalPlatesReady; ask for them now.
    mPreview->getPlatesPreview();
    QStringList names;
    mPreview->plateNames(names);
    static const std::map<QString, QString> processIcons = {{"Cyan", "plateC.png"},
                                                            {"Magenta", "plateM.png"},
                                                            {"Yellow", "plateY.png"},
                                                            {"Black", "plateK.png"}};
    for (const QString& name : names) {
        QAction* action = mPlatesMenu->addAction(inspectorText(name.toUtf8().constData()));
        auto icon = processIcons.find(name);
        if (icon != processIcons.end())
            action->setIcon(sharedIcon(icon->second));
        action->setCheckable(true);
        action->setData(name);
        action->setChecked(selected.contains(name));
        connect(action, &QAction::triggered, this, &PDFInspectorView::on_platesMenu_selection);
    }
}

void PDFInspectorView::on_platesMenu_selection() {
    auto* action = qobject_cast<QAction*>(sender());
    if (action)
        selectPlate(action->data().toString(), isControlKeyDown());
}

void PDFInspectorView::selectPlate(const QString& plate, bool control) {
    QStringList selected = mPreview->selectedPlates();
    if (plate.isEmpty())
        selected.clear();
    else if (control) {
        if (selected.contains(plate))
            selected.removeAll(plate);
        else
            selected.append(plate);
    } else
        selected = QStringList{plate};
    QStringList names;
    mPreview->plateNames(names);
    if (!selected.isEmpty() && selected.size() == names.size())
        selected.clear();
    mPreview->setSelectedPlates(selected);
    mPreview->showPlates();
    on_platesMenu_aboutToShow();
}
