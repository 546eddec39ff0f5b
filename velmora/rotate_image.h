#pragma once

#include <cstdint>

// One frame handed to RotateImage. Frames are packed: rows follow each other with no
// padding, a row of n pixels takes n * bytesPerPixel bytes, and row 0 comes first in
// memory. The source has `height` rows of `width` pixels; the destination has the same
// shape, or `width` rows of `height` pixels when RotationSwapsDimensions(mode).
struct RotateParams {
    int32_t width;         // pixels per source row
    int32_t height;        // source rows
    int32_t bytesPerPixel; // 3 for RGB24, 4 for RGB32; pixels are moved whole
    int32_t mode;          // a RotationMode value
};

// Writes `source` into `destination` turned or mirrored by params.mode (memory
// coordinates, S[r][c] with 0 <= r < height, 0 <= c < width):
//   RotationNone    D[r][c]             = S[r][c]
//   Rotation90      D[W-1-c][r]         = S[r][c]
//   Rotation180     D[H-1-r][W-1-c]     = S[r][c]
//   Rotation270     D[c][H-1-r]         = S[r][c]
//   FlipVertical    D[H-1-r][c]         = S[r][c]
//   FlipHorizontal  D[r][W-1-c]         = S[r][c]
//   FlipDiagonal    D[W-1-c][H-1-r]     = S[r][c]
// Both buffers hold width * height * bytesPerPixel bytes and must not overlap.
//
// Returns false and writes nothing when a buffer is null, the mode is not a RotationMode,
// width or height is negative, bytesPerPixel is not positive, or the frame size does not
// fit in memory. Returns true with nothing written when width or height is zero.
// Does not allocate; safe to call from several threads on different frames.
bool RotateImage(const uint8_t* source, const RotateParams& params, uint8_t* destination);
