#pragma once
// The device camera as a QR scanner's eye: it runs while a scan is on and hands the newest
// picture to whoever asks (once per picture). Qt Multimedia underneath.
#include <QImage>
#include <memory>
#include <optional>

namespace veska {

class QRCamera {
public:
    // Whether the device has a camera at all.
    static bool Available();

    QRCamera();
    ~QRCamera();
    QRCamera(const QRCamera&) = delete;
    QRCamera& operator=(const QRCamera&) = delete;

    // Opens the default camera; false when there is none or it cannot be opened.
    bool Start();
    void Stop();
    bool running() const;
    // The camera stopped with an error (access refused, unplugged).
    bool failed() const;
    // The newest picture since the last call, or nothing.
    std::optional<QImage> TakeFrame();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace veska
