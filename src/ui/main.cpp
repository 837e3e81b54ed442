// SPDX-License-Identifier: GPL-3.0-or-later
// The kelvara program: the window over the model of this machine.
#include <QApplication>
#include <QMessageBox>

#include <unistd.h>

#include <cstdio>

#include "model/app_model.h"
#include "platform/environment.h"
#include "platform/flavour.h"
#include "platform/limits.h"
#include "tools/flavour_services.h"
#include "ui/app_setup.h"
#include "ui/kelvara_app.h"

int main(int argc, char** argv) {
    // Before anything opens files: walks and removals size themselves by it.
    kelvara::Platform::raiseOpenFileLimit();
    // Settled before Qt or the model reads the environment.
    const std::string homeProblem = kelvara::Platform::adoptUsableHome();
    const std::string runtimeFolder = kelvara::Platform::setUpRuntimeFolder();
    if (const auto unknown = kelvara::Platform::unknownFlavourRequest(); !unknown.empty())
        std::fprintf(stderr, "kelvara: KELVARA_PLATFORM='%.*s' names no flavour (%s)\n",
                     int(unknown.size()), unknown.data(), kelvara::Platform::flavourNames());
    QApplication app(argc, argv);
    kelvara::setUpApplication(app);
    if (!homeProblem.empty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Kelvara"),
                              QStringLiteral("ホームフォルダが見つからないため起動できません。\n") +
                                  QString::fromStdString(homeProblem));
        if (!runtimeFolder.empty()) ::rmdir(runtimeFolder.c_str());
        return 1;
    }
    int result = 0;
    {
        kelvara::KelvaraApp kelvaraApp(
            kelvara::AppModel::Config::forThisMachine(kelvara::FlavourServices::forThisProcess()));
        kelvaraApp.show();
        // `kelvara FILE`: a saved scan (ncdu's JSON export) opens beside the
        // categories. The name stays bytes, as the shell gave it.
        if (argc > 1 && argv[1][0] != '\0') kelvaraApp.model().openScanFile(argv[1]);
        result = app.exec();
    }
    // Scans still walking when the window closed were cancelled with the
    // model; let them leave their threads before the process tears down.
    kelvara::AppModel::waitForBackgroundTasks(3000);
    // And no command started for the window outlives it (its whole group).
    kelvara::AppModel::stopAllCommands();
    // The runtime folder made for this run goes with it (when Qt left it empty).
    if (!runtimeFolder.empty()) ::rmdir(runtimeFolder.c_str());
    return result;
}
