#pragma once

// The pictures of a PDF. The PDF writer's own part.

#include "PdfObjects.h"

class QImage;

namespace velna::report::pdf {

// Writes `image` as an image object (with a soft mask for the coverage of a
// picture that is not opaque everywhere) and returns its object number.
int writeImage(ObjectFile& file, Deflater& deflater, const QImage& image);

}  // namespace velna::report::pdf
