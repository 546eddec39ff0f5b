// The player's icons and bitmaps, painted in code as 32-bit pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace resources {

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // 0xAARRGGBB, rows from the top
};

// The image of icon `id` (IDI_*): transparent background, 32 x 32. Empty for an id
// that is not one of the player's icons.
PixelImage PaintIcon(int id);
// The image of bitmap `id` (IDB_*): opaque, 32 x 32. Empty for an unknown id.
PixelImage PaintBitmap(int id);

// The program's icon (IDI_APP) painted at size × size, for the desktop's icon theme.
PixelImage PaintAppIcon(int size);

// The ids PaintIcon and PaintBitmap know.
const std::vector<int>& IconIds();
const std::vector<int>& BitmapIds();

} // namespace resources
