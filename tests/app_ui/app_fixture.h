// One application object per test, the boxes it shows recorded instead of
// waiting for a person, and the URLs it opens caught.
#pragma once

#include "desktop/TSApplicationQt.h"
#include "gui_test.h"
#include "setupWizard/SetupWizard.h"
#include "ticketHandling/TicketSettings.h"
#include "widgets/MessageBoxes.h"

#include <QMessageBox>
#include <QThread>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace appui {

// A box as it was shown: its texts and whether the GUI thread showed it.
struct ShownBox {
    std::string title;
    std::string text;
    std::string info;
    bool onGuiThread = false;
};

class ApplicationFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        mPreviousAnswerer = setMessageBoxAnswerer([this](QMessageBox& box) {
            boxes.push_back({box.windowTitle().toStdString(), box.text().toStdString(),
                             box.informativeText().toStdString(),
                             QThread::currentThread() == QCoreApplication::instance()->thread()});
            return int(QMessageBox::Ok);
        });
        mPreviousOpener =
            TSApplicationQt::setUrlOpener([this](const QUrl& url) { opened.push_back(url); });
        SetupWizardHooks wizard;
        wizard.runInitialSetup = [](bool, bool, bool) { return true; };
        wizard.isRunning = [] { return false; };
        mPreviousWizard = setSetupWizardHooks(wizard);
    }

    void TearDown() override {
        dropApp();
        setMessageBoxAnswerer(std::move(mPreviousAnswerer));
        TSApplicationQt::setUrlOpener(std::move(mPreviousOpener));
        setSetupWizardHooks(mPreviousWizard);
        clearConfigValues();
    }

    // A new application object, initialised unless told otherwise.
    TSApplicationQt& makeApp(bool init = true) {
        dropApp();
        app = std::make_unique<TSApplicationQt>(sArgc, sArgv);
        if (init)
            app->init();
        return *app;
    }

    // The style sheet is kept by Qt from one application object to the
    // next: each object starts without one, as in a process of its own.
    void dropApp() {
        if (app)
            app->setStyleSheet(QString());
        app.reset();
    }

    // The bound of every wait on the event loop, in milliseconds
    // (gui_test.h).
    static constexpr int kWaitMs = testsupport::kGuiWaitMs;

    // Runs the event loop until the condition holds (false when it never
    // did within the bound: the test then fails, it never hangs).
    template <class Condition> static bool waitFor(Condition condition) {
        return testsupport::waitUntil(condition);
    }

    std::unique_ptr<TSApplicationQt> app;
    std::vector<ShownBox> boxes;
    std::vector<QUrl> opened;

  private:
    static inline int sArgc = 1;
    static inline char sProgram[] = "app_ui_tests";
    static inline char* sArgv[] = {sProgram, nullptr};

    MessageBoxAnswerer mPreviousAnswerer;
    TSApplicationQt::UrlOpener mPreviousOpener;
    SetupWizardHooks mPreviousWizard;
};

} // namespace appui
