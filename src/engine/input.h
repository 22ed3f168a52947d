#pragma once
// The input snapshot of one frame. Qt events (or tests) queue raw events at any time; the frame
// loop turns the queue into this frame's snapshot once, at the start of the frame, so every
// behaviour of a frame sees the same presses. Positions are screen pixels with the origin at the
// bottom-left corner (y up), like world coordinates.
#include <QPointF>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    QPointF position;
    TouchPhase phase = TouchPhase::Began;
    double timestamp = 0;  // arrival of its latest event (realtimeSinceStartup's time base)
};

// Key codes are Qt::Key values.
class Input {
public:
    // -- this frame's snapshot --
    static int touchCount();
    static Touch GetTouch(int index);
    static bool GetMouseButtonDown(int button);  // 0 left, 1 right, 2 middle
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static QPointF mousePosition();
    static bool GetKeyDown(int key);
    static bool GetKey(int key);
    static bool anyKeyDown();
    static std::vector<int> keysDownThisFrame();
    // Time of the newest event that went into this frame's snapshot (realtimeSinceStartup).
    static double lastEventTime();
    // When the press of this frame arrived (the frame's start when there was none).
    static double GetMouseButtonDownTime(int button);
    static double GetKeyDownTime(int key);
    // Arrival of the latest mouse event of this frame's snapshot (press, release or move).
    static double mouseEventTime();
    // True when a pointer (touch or mouse) went down this frame; where.
    static bool pointerDown(QPointF* where = nullptr);

    // -- feeding (Qt events in the app, tests directly) --
    // Timestamps are arrival times on realtimeSinceStartup's time base; an event queued without
    // one (-1) is stamped with the start of the frame that takes it.
    static void QueueMouseButton(int button, bool down, QPointF position, double timestamp = -1);
    static void QueueMouseMove(QPointF position, double timestamp = -1);
    static void QueueTouch(int fingerId, TouchPhase phase, QPointF position, double timestamp = -1);
    static void QueueKey(int key, bool down, double timestamp = -1);

    // -- frame loop --
    static void BeginFrame();
    static void Reset();
};

}  // namespace engine
