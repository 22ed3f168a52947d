#include "cli/app_main.h"

#include <QApplication>
#include <QLabel>

void SetupApplicationServices(const AppOptions&) {}

int RunApp(int argc, char** argv, const AppOptions& options) {
    QApplication app(argc, argv);
    SetupApplicationServices(options);
    QLabel label("VESKA-it (" + options.edition + ")");
    label.resize(960, 540);
    label.show();
    return app.exec();
}
