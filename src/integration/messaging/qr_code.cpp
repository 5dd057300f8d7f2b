/*
 * Encodes a text with libqrencode and copies the module grid into an RGB picture with a one-module
 * border. The result stays at one pixel per module, so scaling is left to the caller.
 */
#include "integration/messaging/qr_code.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace torvan::integration {

util::Result<Picture> QrPicture(std::string_view text) {
  constexpr int kQuietZone = 1;
  // The library takes a zero-terminated string, which a string_view does not guarantee.
  const std::string s(text);
  // The library allocates the symbol, so QRcode_free is its deleter on every return path. Version
  // 0 lets the library choose the smallest symbol that fits, and the final 1 keeps upper and lower
  // case apart.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(s.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
  if (!code)
    return util::Result<Picture>::failure("cannot make a QR code of this text: " +
                                          std::string(std::strerror(errno)));
  Picture p;
  p.width = p.height = code->width + 2 * kQuietZone;
  // Starting all white means the border and the light modules need no writing. The smallest
  // symbol, 21 modules wide, gives 23 by 23 pixels and 1587 bytes.
  p.rgb.assign(static_cast<std::size_t>(p.width) * p.height * 3, 255);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // Bit 0 of each module byte says whether it is dark.
      if ((code->data[y * code->width + x] & 1) == 0) continue;
      // Shifts by the border in both directions: in a 23-pixel picture, module (0,0) lands at (1 *
      // 23 + 1) * 3 = byte 72.
      const std::size_t at =
          (static_cast<std::size_t>(y + kQuietZone) * p.width + (x + kQuietZone)) * 3;
      std::memset(&p.rgb[at], 0, 3);
    }
  }
  return p;
}

}  // namespace torvan::integration
