// The kelvara program: the window over the model of this machine.
#include <QApplication>

#include "model/app_model.h"
#include "ui/app_setup.h"
#include "ui/kelvara_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvara::setUpApplication(app);
    kelvara::KelvaraApp kelvaraApp(kelvara::AppModel::Config::forThisMachine());
    kelvaraApp.show();
    return app.exec();
}
