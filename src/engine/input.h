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
    double timestamp = 0;  // realtimeSinceStartup when the event arrived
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
    // Time of the newest event that went into this frame's snapshot (realtimeSinceStartup).
    static double lastEventTime();
    // True when a pointer (touch or mouse) went down this frame; where.
    static bool pointerDown(QPointF* where = nullptr);

    // -- feeding (Qt events in the app, tests directly) --
    static void QueueMouseButton(int button, bool down, QPointF position, double timestamp = -1);
    static void QueueMouseMove(QPointF position, double timestamp = -1);
    static void QueueTouch(int fingerId, TouchPhase phase, QPointF position, double timestamp = -1);
    static void QueueKey(int key, bool down, double timestamp = -1);

    // -- frame loop --
    static void BeginFrame();
    static void Reset();
};

}  // namespace engine
