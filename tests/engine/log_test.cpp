// The engine log and the lines a worker thread holds for the frame thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/log.h"

TEST(LogHold, AWorkersLinesReachTheLogOnlyWhenReleasedInTheirOrder) {
    engine::LogCapture capture;
    QList<engine::LogHold::Line> held;
    std::thread worker([&held] {
        engine::LogHold hold;
        engine::Debug::Log("first");
        engine::Debug::LogWarning("second");
        held = hold.take();
    });
    worker.join();
    engine::Debug::Log("frame");  // the frame thread writes at once
    EXPECT_EQ(capture.lines(), QStringList{"frame"});
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held[1].level, engine::LogLevel::Warning);

    engine::LogHold::Release(held);
    EXPECT_EQ(capture.lines(), (QStringList{"frame", "first", "second"}));
}
