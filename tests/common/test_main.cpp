// Shared main of every test executable: an off-screen Qt application, quiet log.
#include <QApplication>
#include <gtest/gtest.h>

#include "engine/core/log.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    engine::Debug::SetEcho(qEnvironmentVariableIsSet("VESKA_LOG"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
