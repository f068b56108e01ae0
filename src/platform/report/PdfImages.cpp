/*
 * Turns a picture into one or two image streams of the PDF: its colours as packed RGB bytes and,
 * where some pixel is not fully opaque, its alpha as a separate grey image. Both go through the
 * shared deflater and share the size entries of their dictionaries. The mask is written first, so
 * the colour image can name its object number.
 */
#include "PdfImages.h"

#include <QImage>

namespace velna::report::pdf {

int writeImage(ObjectFile& file, Deflater& deflater, const QImage& image) {
    bool alpha = image.hasAlphaChannel();
    const QImage rgb =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int w = rgb.width();
    const int h = rgb.height();
    QByteArray colours;
    QByteArray coverage;
    colours.reserve(static_cast<qsizetype>(w) * h * 3);
    bool opaque = true;
    // Scan lines are padded to four bytes, so only the pixels' own bytes are taken: a row 5 pixels
    // wide gives 15 of its 16.
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const char*>(rgb.constScanLine(y));
        if (!alpha) {
            colours.append(line, static_cast<qsizetype>(w) * 3);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            colours.append(line + 4 * x, 3);
            coverage.append(line[4 * x + 3]);
            opaque = opaque && static_cast<uchar>(line[4 * x + 3]) == 255;
        }
    }
    // A picture with an alpha channel that covers every pixel needs no mask.
    alpha = alpha && !opaque;
    QByteArray size = "/Width " + QByteArray::number(w) + "/Height " + QByteArray::number(h) +
                      "/BitsPerComponent 8/Filter/FlateDecode";
    int mask = 0;
    if (alpha) {
        mask = file.newObject();
        file.writeStream(mask, "/Type/XObject/Subtype/Image/ColorSpace/DeviceGray" + size,
                         deflater.compress(coverage));
    }
    const int object = file.newObject();
    QByteArray dictionary =
        "/Type/XObject/Subtype/Image/ColorSpace/DeviceRGB/Interpolate true" + size;
    if (mask != 0) {
        dictionary += "/SMask " + QByteArray::number(mask) + " 0 R";
    }
    // The deflater reuses one buffer, so this overwrites the mask's compressed bytes, already
    // copied into the file's.
    file.writeStream(object, dictionary, deflater.compress(colours));
    return object;
}

}  // namespace velna::report::pdf
