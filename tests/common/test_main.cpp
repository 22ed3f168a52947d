// Shared main of every test executable: an off-screen Qt application, quiet log.
#include <QApplication>
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "platform_link/nimbo_link.h"
#include "web/web_flow.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    engine::Debug::SetEcho(qEnvironmentVariableIsSet("VESKA_LOG"));
    // The research-platform link and the web editions' flow of the test binary's run (a test may
    // make its own).
    veska::NimboLink platformLink;
    veska::WebFlowContext webFlow;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
