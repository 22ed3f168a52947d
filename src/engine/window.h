#pragma once
// The app window: shows the runtime's scene, feeds Qt input into the input queue and paces
// frames at the target rate with a precise timer. F11 toggles full screen; Escape is the
// device back key.
#include <QElapsedTimer>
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
    QPointF toScreen(QPointF widget) const;
    Runtime& rt_;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace engine
