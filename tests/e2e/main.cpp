// SPDX-License-Identifier: GPL-3.0-or-later
// The end-to-end test's entry: a QApplication on the offscreen platform, a private
// 0700 runtime folder, and HOME, XDG_DATA_HOME and TMPDIR pointing into a
// fresh temporary folder, so no case can reach the real home or Trash.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include "fixtures/sandbox_env.h"
#include "ui/app_setup.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kelvara::fixtures::SandboxEnv env("kelvara-e2e-env");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    kelvara::setUpApplication(app);
    return RUN_ALL_TESTS();
}
