#pragma once
// The bitmap resources built into the module, looked up by name as the Windows build finds
// them in its resource section (see gatelink.rc).
#include <cstdint>
#include <span>
#include <string_view>

// The BMP file image of the named bitmap; empty for a name the module does not hold.
std::span<const std::uint8_t> find_bitmap_resource(std::string_view name);
