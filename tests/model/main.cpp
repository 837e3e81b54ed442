// SPDX-License-Identifier: GPL-3.0-or-later
// The model's tests need an event loop: queued steps from background tasks
// only run while one turns. The process's home and Trash point into a fresh
// temporary folder, so nothing here can reach the real ones.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>

#include <string>

int main(int argc, char** argv) {
    char base[] = "/tmp/kelvara-model-env-XXXXXX";
    if (!mkdtemp(base)) return 1;
    const std::string root = base;
    setenv("HOME", (root).c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("TMPDIR", (root + "/").c_str(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) return status ? status : 1;
    return status;
}
