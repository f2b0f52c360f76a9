// The steps the format tests share over the public test images: every file
// of a folder of the manifest loaded, and ImageMagick as the reference
// reader (its picture of a file as 8-bit RGB, and how far a decoded graphic
// is from it). Tests that need ImageMagick skip when /usr/bin/convert is not
// installed.
#pragma once
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/core/dib_graphic.h"
#include "imaging/core/errors.h"
#include "tests/test_data.h"

namespace npl_test {

inline bool haveImageMagick() { return std::filesystem::exists("/usr/bin/convert"); }

// s as one word of a shell command, whatever characters it holds.
inline std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What command writes to its standard output (its errors are dropped).
inline std::string captureOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top down, three bytes a pixel
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// A binary PGM or PPM of any maxval (a gray sample is spread to all three),
// its samples brought to 0..255: ImageMagick writes a 1-bit picture with
// maxval 1, deep ones with two bytes a sample, and notes of its own as
// comments in the header. Bytes past the first picture are left alone.
inline std::optional<RgbPicture> parsePnm(const std::string& bytes) {
  size_t at = 0;
  // The next word of the header, past blanks and "#" comments.
  auto word = [&] {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at >= bytes.size() || bytes[at] != '#') break;
      while (at < bytes.size() && bytes[at] != '\n') ++at;
    }
    const size_t from = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(from, at - from);
  };
  auto number = [&] {
    const std::string w = word();
    return !w.empty() && w.size() < 9 && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })
               ? std::atoi(w.c_str())
               : -1;
  };
  const std::string magic = word();
  RgbPicture p;
  p.width = number();
  p.height = number();
  const int maxval = number();
  if ((magic != "P6" && magic != "P5") || maxval < 1 || maxval > 65535 || p.width <= 0 || p.height <= 0 ||
      at >= bytes.size())
    return std::nullopt;
  const size_t pixels = size_t(p.width) * size_t(p.height), channels = magic == "P6" ? 3 : 1;
  const size_t sampleBytes = maxval > 255 ? 2 : 1;
  const size_t start = at + 1;  // one blank after maxval
  if (bytes.size() < start || bytes.size() - start < pixels * channels * sampleBytes) return std::nullopt;
  auto sample = [&](size_t i) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + start + i * sampleBytes);
    const unsigned v = sampleBytes == 2 ? unsigned(b[0]) << 8 | b[1] : b[0];
    return uint8_t((std::min(v, unsigned(maxval)) * 255u + unsigned(maxval) / 2) / unsigned(maxval));
  };
  p.rgb.resize(pixels * 3);
  for (size_t i = 0; i < pixels; ++i)
    for (size_t c = 0; c < 3; ++c) p.rgb[3 * i + c] = sample(channels == 3 ? 3 * i + c : i);
  return p;
}

// ImageMagick's reading of file (of its page frame when frame >= 0) through
// `convert <file> <options> ppm:-`; nothing when convert is missing or gives
// no complete picture. Its exit status is not asked: it is not zero on mere
// warnings, with the picture written all the same.
inline std::optional<RgbPicture> magickRgb(const std::filesystem::path& file, const std::string& options = {},
                                           int frame = -1) {
  const std::string source = file.string() + (frame >= 0 ? "[" + std::to_string(frame) + "]" : "");
  return parsePnm(captureOutput("/usr/bin/convert " + shellQuoted(source) + " " + options + " ppm:-"));
}

// The largest difference of one channel between g and ref, which have the
// same size.
inline int worstChannelDifference(const TDibGraphic& g, const RgbPicture& ref) {
  int worst = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const uint32_t c = g.GetPixel(x, y);
      const uint8_t* r = ref.at(x, y);
      worst = std::max({worst, std::abs(int((c >> 16) & 255) - r[0]), std::abs(int((c >> 8) & 255) - r[1]),
                        std::abs(int(c & 255) - r[2])});
    }
  return worst;
}

// The mean difference of one channel between g and ref, which have the same size.
inline double meanChannelDifference(const TDibGraphic& g, const RgbPicture& ref) {
  uint64_t sum = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const uint32_t c = g.GetPixel(x, y);
      const uint8_t* r = ref.at(x, y);
      sum += uint64_t(std::abs(int((c >> 16) & 255) - r[0]) + std::abs(int((c >> 8) & 255) - r[1]) +
                      std::abs(int(c & 255) - r[2]));
    }
  return ref.rgb.empty() ? 0.0 : double(sum) / double(ref.rgb.size());
}

// file decoded into g and compared with ImageMagick's reading (see
// magickRgb): the worst channel difference, or INT_MAX with a failure
// recorded when the sizes differ or ImageMagick gave no picture (a file it
// cannot read is left out by the test, which names why).
inline int worstDifferenceFromImageMagick(TDibGraphic& g, const std::filesystem::path& file,
                                          const std::string& options = {}, int frame = -1) {
  const auto ref = magickRgb(file, options, frame);
  if (!ref) {
    ADD_FAILURE() << "ImageMagick gave no picture of " << file.string() << " to compare with";
    return INT_MAX;
  }
  g.LoadFromFile(file.string());
  if (g.Width() != ref->width || g.Height() != ref->height) {
    ADD_FAILURE() << "decoded as " << g.Width() << " x " << g.Height() << ", ImageMagick reads " << ref->width << " x "
                  << ref->height;
    return INT_MAX;
  }
  return worstChannelDifference(g, *ref);
}

// Every file of the manifest under prefix loaded into a fresh TGraphic: a
// valid one at its listed size, any other either loads or raises the
// library's exception (nothing else, no crash). valid counts the valid ones.
// Call it under ASSERT_NO_FATAL_FAILURE.
template <class TGraphic>
void loadEveryListedFile(const std::string& prefix, int& valid) {
  const std::vector<ManifestEntry> entries = manifestEntries(prefix);
  ASSERT_FALSE(entries.empty()) << "no " << prefix << " files in the manifest";
  for (const ManifestEntry& e : entries) {
    SCOPED_TRACE(e.path);
    const std::string file = e.file().string();
    TGraphic g;
    if (e.status == "valid") {
      ASSERT_NO_THROW(g.LoadFromFile(file));
      EXPECT_EQ(g.Width(), e.width);
      EXPECT_EQ(g.Height(), e.height);
      ++valid;
    } else {
      try {
        g.LoadFromFile(file);
      } catch (const Exception&) {
      }
    }
  }
}

}  // namespace npl_test
