#pragma once
// QR codes as pictures, on libqrencode.

#include <string_view>

#include "integration/picture.h"
#include "util/result.h"

namespace torvan::integration {

// The QR symbol of a text (its UTF-8 bytes; the encoder picks numeric, alphanumeric or byte
// segments by itself; error correction level M) with a quiet zone of one module on every side,
// one pixel per module: dark modules black, light ones white. Fails for a text the encoder
// refuses (empty, or too long for the largest symbol).
util::Result<Picture> QrPicture(std::string_view text);

}  // namespace torvan::integration
