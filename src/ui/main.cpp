// The kelvara program: the window over the model of this machine.
#include <QApplication>

#include "model/app_model.h"
#include "ui/app_setup.h"
#include "ui/kelvara_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvara::setUpApplication(app);
    int result = 0;
    {
        kelvara::KelvaraApp kelvaraApp(kelvara::AppModel::Config::forThisMachine());
        kelvaraApp.show();
        result = app.exec();
    }
    // Scans still walking when the window closed were cancelled with the
    // model; let them leave their threads before the process tears down.
    kelvara::AppModel::waitForBackgroundTasks(3000);
    return result;
}
