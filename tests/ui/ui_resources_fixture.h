// A temporary resources folder for the GUI tests: the helpers look there
// instead of beside the program while the fixture lives.
#pragma once

#include "widgets/UiResources.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class UiResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(resources.isValid());
        setUiResourcesFolder(resources.path());
    }
    void TearDown() override { setUiResourcesFolder(QString()); }

    QString path(const QString& name) const { return resources.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir resources;
};
