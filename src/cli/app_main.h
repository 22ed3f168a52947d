#pragma once
#include <QString>

struct AppOptions {
    QString home;
    QString edition = "clinic";
    QString language;
};

// Opens the window on the edition's entry scene and runs the frame loop until it is closed.
int RunApp(int argc, char** argv, const AppOptions& options);
// Everything a verb or the app needs before the first scene: fonts, the language, scenes.
void SetupApplicationServices(const AppOptions& options);
