#pragma once
// Reads the text of a QR code from a picture (a photo or a screenshot of the enrolment code).
#include <QImage>
#include <QString>
#include <optional>

namespace veska {

// The text of the first QR code found, or nothing.
std::optional<QString> ReadQRText(const QImage& picture);

}  // namespace veska
