/*
 * Wraps the default camera so that a caller can poll it for pictures. Start ties a new QCamera to
 * the capture session, the sink's frames are queued to the main loop and overwrite `latest`, and
 * TakeFrame hands out the newest one once. A frame nobody took is simply replaced by the next.
 */
#include "platform_link/screens/qr_camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include "engine/core/log.h"

namespace veska {

struct QRCamera::Impl {
    std::unique_ptr<QCamera> camera;
    QMediaCaptureSession session;
    QVideoSink sink;
    // Queued calls to it are dropped when it is destroyed, so the plain Impl pointer in the
    // lambdas is not used after Impl is gone.
    QObject context;  // receives the frames on the main loop
    QVideoFrame latest;
    bool fresh = false;
    bool failed = false;
};

bool QRCamera::Available() { return !QMediaDevices::videoInputs().isEmpty(); }

QRCamera::QRCamera() : d_(std::make_unique<Impl>()) {
    // Frames may arrive from the camera's own thread: queue them to the main loop.
    QObject::connect(&d_->sink, &QVideoSink::videoFrameChanged, &d_->context,
                     [d = d_.get()](const QVideoFrame& frame) {
                         d->latest = frame;
                         d->fresh = true;
                     },
                     Qt::QueuedConnection);
}

QRCamera::~QRCamera() { Stop(); }

bool QRCamera::Start() {
    if (running()) return true;
    d_->failed = false;
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        d_->failed = true;
        return false;
    }
    d_->camera = std::make_unique<QCamera>(device);
    QObject::connect(d_->camera.get(), &QCamera::errorOccurred, &d_->context,
                     [d = d_.get()](QCamera::Error, const QString& text) {
                         engine::Debug::LogError("Camera: " + text);
                         d->failed = true;
                     });
    d_->session.setCamera(d_->camera.get());
    d_->session.setVideoSink(&d_->sink);
    d_->camera->start();
    if (d_->camera->error() != QCamera::NoError) {
        d_->failed = true;
        // Stop drops the camera but leaves `failed` set, so the caller can still ask for it after
        // Start returned false.
        Stop();
        return false;
    }
    return true;
}

void QRCamera::Stop() {
    if (!d_->camera) return;
    d_->camera->stop();
    // The session lets go of the camera before it is deleted, so it keeps no pointer to it.
    d_->session.setCamera(nullptr);
    d_->camera.reset();
    d_->latest = QVideoFrame();
    d_->fresh = false;
}

bool QRCamera::running() const { return d_->camera && d_->camera->isActive(); }

bool QRCamera::failed() const { return d_->failed; }

std::optional<QImage> QRCamera::TakeFrame() {
    if (!d_->fresh) return std::nullopt;
    // Cleared before converting, so a frame that cannot become an image is skipped and not tried
    // again.
    d_->fresh = false;
    QImage image = d_->latest.toImage();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace veska
