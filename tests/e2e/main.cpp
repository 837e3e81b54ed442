// The end-to-end test's entry: a QApplication on the offscreen platform, a private
// 0700 runtime folder, and HOME, XDG_DATA_HOME and TMPDIR pointing into a
// fresh temporary folder, so no case can reach the real home or Trash.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "fixtures/temp_dir.h"
#include "ui/app_setup.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kelvara::fixtures::TempDir env("kelvara-e2e-env");
    const std::string runtime = env.sub("runtime");
    kelvara::fixtures::makeDirs(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", env.sub("home").c_str(), 1);
    setenv("XDG_DATA_HOME", env.sub("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", env.sub("config").c_str(), 1);
    setenv("TMPDIR", (env.path() + "/").c_str(), 1);
    kelvara::fixtures::makeDirs(env.sub("home"));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    kelvara::setUpApplication(app);
    return RUN_ALL_TESTS();
}
