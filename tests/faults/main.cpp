// SPDX-License-Identifier: GPL-3.0-or-later
// The fault tests' entry: a QApplication on the offscreen platform, a private
// 0700 runtime folder, and HOME, XDG_DATA_HOME and TMPDIR pointing into a
// fresh temporary folder, so no case can reach the real home or Trash.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include "fixtures/sandbox_env.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kelvara::fixtures::SandboxEnv env("kelvara-faults-env");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
