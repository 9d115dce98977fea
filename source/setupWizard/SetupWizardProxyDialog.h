// The setup wizard's proxy dialog: whether the program reaches its servers
// through an HTTP proxy, and the proxy's address, port, user name and
// password, read from and written to the preferences.
#pragma once

#include <QDialog>

class SetupWizardProxyDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SetupWizardProxyDialog(QWidget* parent = nullptr);

    // Fills the form from the preferences.
    void loadFields();
    // Writes the preferences and closes, or tells what is missing and stays.
    void accept() override;

  private slots:
    void setUseProxy(bool use);
};

// Loads, fills and runs the dialog (modal); an accepted dialog has written
// the preferences.
void openProxyDialog(QWidget* parent = nullptr);
