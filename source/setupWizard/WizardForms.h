// The setup wizard's forms, each loaded with the classes of ours it names;
// null when the form is missing or its top-level widget is not of the
// expected class.
#pragma once

class QWidget;
class SetupWizardProxyDialog;
class TSCreateDatabaseDialog;
class TSDatabaseContentWindow;
class TSSelectedPublicationsWindow;

TSDatabaseContentWindow* loadDatabaseContentForm(QWidget* parent = nullptr);
TSSelectedPublicationsWindow* loadSelectedPublicationsForm(QWidget* parent = nullptr);
SetupWizardProxyDialog* loadProxyDialogForm(QWidget* parent = nullptr);
TSCreateDatabaseDialog* loadCreateDatabaseForm(QWidget* parent = nullptr);
