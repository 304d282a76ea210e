#include "prefs/bitmap1.h"

namespace {
// BITMAP1.bmp, byte for byte (embedded by the build from prefs/BITMAP1.bmp).
constexpr std::uint8_t kBitmap1[] = {
#include "bitmap1_bytes.inc"
};
}  // namespace

std::span<const std::uint8_t> find_bitmap_resource(std::string_view name) {
  if (name == "BITMAP1") return kBitmap1;
  return {};
}
