/*
 * Builds the wizard's dialogs from their form resources. Each public function fills a loader of
 * its own with factories for the custom classes its form may name, then hands it to loadForm,
 * which checks the type of the top-level widget and gives the dialog to the caller.
 */
#include "setupWizard/WizardForms.h"

#include "setupWizard/SetupWizardProxyDialog.h"
#include "setupWizard/TSDatabaseContentWindow.h"
#include "setupWizard/TSSelectedPublicationsWindow.h"
#include "setupWizard/WizardPages.h"
#include "widgets/CustomWidgetLoader.h"

#include <memory>

namespace {

template <class T> CustomWidgetLoader::Factory factory() {
    // The object name is set here because the dialogs find their controls by name through
    // findChild.
    return [](QWidget* parent, const QString& name) {
        auto* widget = new T(parent);
        widget->setObjectName(name);
        return widget;
    };
}

template <class T> T* loadForm(CustomWidgetLoader& loader, const char* file, QWidget* parent) {
    // The unique_ptr deletes a form of the wrong class. A form of the right class is released to
    // the caller, and a missing form passes through the cast as null.
    std::unique_ptr<QWidget> form(loadFormResource(loader, QString::fromLatin1(file), parent));
    auto* typed = qobject_cast<T*>(form.get());
    if (typed != nullptr)
        form.release();
    return typed;
}

} // namespace

TSDatabaseContentWindow* loadDatabaseContentForm(QWidget* parent) {
    CustomWidgetLoader loader;
    loader.registry[QStringLiteral("TSDatabaseContentWindow")] = factory<TSDatabaseContentWindow>();
    return loadForm<TSDatabaseContentWindow>(loader, "DatabaseContent.ui", parent);
}

// The table view class is registered too, since its own selectionCommand keeps the selection when
// a check box is clicked. The controls are not looked up here: findControls has to be called on
// the result.
TSSelectedPublicationsWindow* loadSelectedPublicationsForm(QWidget* parent) {
    CustomWidgetLoader loader;
    loader.registry[QStringLiteral("TSSelectedPublicationsWindow")] =
        factory<TSSelectedPublicationsWindow>();
    loader.registry[QStringLiteral("TSPublicationsTableView")] = factory<TSPublicationsTableView>();
    return loadForm<TSSelectedPublicationsWindow>(loader, "SelectedPublications.ui", parent);
}

SetupWizardProxyDialog* loadProxyDialogForm(QWidget* parent) {
    CustomWidgetLoader loader;
    loader.registry[QStringLiteral("SetupWizardProxyDialog")] = factory<SetupWizardProxyDialog>();
    return loadForm<SetupWizardProxyDialog>(loader, "SetupWizardProxyDialog.ui", parent);
}

TSCreateDatabaseDialog* loadCreateDatabaseForm(QWidget* parent) {
    CustomWidgetLoader loader;
    loader.registry[QStringLiteral("TSCreateDatabaseDialog")] = factory<TSCreateDatabaseDialog>();
    return loadForm<TSCreateDatabaseDialog>(loader, "CreateNewDatabase.ui", parent);
}
