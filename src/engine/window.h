#pragma once
// The app window: shows the runtime's scene, feeds Qt input (stamped on arrival) into the input
// queue, presents every frame (paint, flush, display server sync) and paces frames at the target
// rate with a precise timer. F11 toggles full screen; Escape is the
// device back key.
#include <QElapsedTimer>
#include <QInputEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace engine {

class Runtime;

class GameWindow : public QWidget {
public:
    explicit GameWindow(Runtime& rt);
    void start();
    // Runs before every frame (a simulated participant deciding its input).
    std::function<void()> beforeFrame;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    void frame();
    double clockNow() const;                          // the monotonic clock, seconds
    double eventTime(const QInputEvent* e) const;  // arrival, on the task clock
    QPointF toScreen(QPointF widget) const;
    Runtime& rt_;
    QTimer timer_;
    QElapsedTimer clock_;
    // The frame being made, or the last one: input handled while it runs, or just after it,
    // may have waited behind it.
    static constexpr double kDispatchSlack = 0.0005;
    bool inFrame_ = false;
    double frameStart_ = -1, frameEnd_ = -1;
};

}  // namespace engine
