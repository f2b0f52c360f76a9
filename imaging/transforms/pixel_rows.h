// A plain view of pixel rows, so that the pixel kernels (stretching, quarter
// turns) work on any buffer: the image object's bottom-up DIB memory, a
// top-down buffer of a codec, or a scratch buffer of a test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace npl {

struct PixelRows {
  // First byte of the top row of the picture.
  std::uint8_t* top = nullptr;
  // Bytes from one row to the row below it; negative for bottom-up storage.
  std::ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 1, 4, 8 or 24

  std::uint8_t* row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
  bool empty() const { return top == nullptr || width < 1 || height < 1; }

  // Rows as a DIB stores them: the first row in memory is the bottom row.
  static PixelRows bottomUp(std::uint8_t* bits, std::ptrdiff_t rowSize, int width, int height,
                            int bitsPerPixel) {
    PixelRows r;
    r.top = height > 0 ? bits + static_cast<std::ptrdiff_t>(height - 1) * rowSize : bits;
    r.stride = -rowSize;
    r.width = width;
    r.height = height;
    r.bitsPerPixel = bitsPerPixel;
    return r;
  }
  static PixelRows topDown(std::uint8_t* bits, std::ptrdiff_t rowSize, int width, int height,
                           int bitsPerPixel) {
    PixelRows r;
    r.top = bits;
    r.stride = rowSize;
    r.width = width;
    r.height = height;
    r.bitsPerPixel = bitsPerPixel;
    return r;
  }
};

// Bytes that hold the pixels of one row, without the padding to 4 bytes.
inline std::size_t PixelBytesPerRow(int width, int bitsPerPixel) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 7) / 8;
}

}  // namespace npl
