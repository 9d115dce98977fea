// Shared pieces of the dialog tests: per-user settings in a scratch folder,
// and answerers installed for one test (the previous one comes back after).
#pragma once

#include "utils/file/FileTree.h"
#include "utils/file/UserSettings.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/MessageBoxes.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace dialogtest {

// Settings (and any files a test makes) below a fresh scratch folder.
class ScratchSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = "/tmp/ts-uidialogs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        UserSettings::set_store_root(UFileSpecCore(ustring((m_root + "/config").c_str())));
        UserSettings::set_identity("corvalen", "tessarintest");
    }
    void TearDown() override {
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
        tsu::file::remove_tree(m_root.c_str());
    }

    std::string setting(const char* name) const {
        UserSettings settings;
        return settings.get_string(name, "").str();
    }
    void setSetting(const char* name, const std::string& value) const {
        UserSettings settings;
        settings.set_string(name, ustring(value.c_str()));
    }

    std::string m_root;
};

class MessageBoxAnswers {
  public:
    explicit MessageBoxAnswers(MessageBoxAnswerer answerer)
        : m_previous(setMessageBoxAnswerer(std::move(answerer))) {}
    ~MessageBoxAnswers() { setMessageBoxAnswerer(std::move(m_previous)); }
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

  private:
    MessageBoxAnswerer m_previous;
};

class FileDialogAnswers {
  public:
    explicit FileDialogAnswers(FileDialogAnswerer answerer)
        : m_previous(setFileDialogAnswerer(std::move(answerer))) {}
    ~FileDialogAnswers() { setFileDialogAnswerer(std::move(m_previous)); }
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;

  private:
    FileDialogAnswerer m_previous;
};

// Clicks the box's button of that standard kind, as a person would.
inline int click(QMessageBox& box, QMessageBox::StandardButton which) {
    if (QAbstractButton* button = box.button(which))
        button->click();
    return 0;
}

} // namespace dialogtest
