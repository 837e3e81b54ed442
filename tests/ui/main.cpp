// SPDX-License-Identifier: GPL-3.0-or-later
// The widget tests' entry: a QApplication on the offscreen platform (unless
// the caller chose another), set up as the program sets itself up.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ui/app_setup.h"

int main(int argc, char** argv) {
    // The build runs this program to list its tests, with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        char tmpl[] = "/tmp/kelvara-ui-runtime-XXXXXX";
        if (char* dir = mkdtemp(tmpl)) {
            chmod(dir, 0700);
            runtimeDir = dir;
            qputenv("XDG_RUNTIME_DIR", QByteArray(dir));
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        kelvara::setUpApplication(app);
        result = RUN_ALL_TESTS();
    }
    if (!runtimeDir.empty()) rmdir(runtimeDir.c_str());
    return result;
}
