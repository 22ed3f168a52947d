/*
 * Finds the text of a QR code by giving ZXing an 8-bit grey copy of the picture; a null picture or
 * an unreadable code gives nothing.
 */
#include "platform_link/qr_image.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace veska {

std::optional<QString> ReadQRText(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The view only points at the pixels, so grey has to outlive the read. The row length is
    // passed because QImage pads rows to 4 bytes: 101 pixels take 104 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return QString::fromStdString(result.text());
}

}  // namespace veska
