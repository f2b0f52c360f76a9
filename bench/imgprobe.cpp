// imgprobe: a developer tool to compare the library's decoders with
// reference decoders.
//   imgprobe info FILE...      one line per file:
//       OK <width> <height> <pixel format> <xdpi> <ydpi> <image count>
//       ERR <exception class> <message>
//   imgprobe dump FILE OUT.ppm the decoded pixels as a binary PPM (P6)
// It never crashes on a bad file: every failure is one ERR line (exit 1 for dump).
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/dib_graphic.h"
#include "imaging/core/stream.h"
#include "imaging/formats/format_registry.h"

namespace {

const char* formatIdentifier(TImageFormat f) {
  static const char* const names[] = {"ifBlackWhite", "ifGray16", "ifGray256", "ifColor16", "ifColor256", "ifRgb24"};
  return f <= ifRgb24 ? names[f] : "?";
}

void printError(const char* cls, const char* message) {
  std::string m = message;
  for (char& c : m)
    if (c == '\n' || c == '\r') c = ' ';
  std::printf("ERR %s %s\n", cls, m.c_str());
}

template <class F>
bool guarded(F&& f) {
  try {
    f();
    return true;
  } catch (const Exception& e) {
    printError(e.ClassName(), e.what());
  } catch (const std::bad_alloc&) {
    printError("EOutOfMemory", "Out of memory");
  } catch (const std::exception& e) {
    printError("std::exception", e.what());
  } catch (...) {
    printError("unknown", "unknown error");
  }
  return false;
}

bool info(const std::string& file) {
  return guarded([&] {
    std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension(file);
    TFileStream s(file, fmOpenRead);
    const int count = g->ImageCount(s);
    s.SetPosition(0);
    g->LoadFromStream(s);
    std::printf("OK %d %d %s %d %d %d\n", g->Width(), g->Height(), formatIdentifier(g->ImageFormat()), g->XDpi(),
                g->YDpi(), count);
  });
}

bool dump(const std::string& file, const std::string& out) {
  return guarded([&] {
    std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension(file);
    g->LoadFromFile(file);
    const int w = g->Width(), h = g->Height();
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    WriteFileAtomically(out, [&](TStream& s) {
      s.WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
      std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const uint32_t c = g->GetPixel(x, y);
          row[3 * x] = static_cast<uint8_t>(c >> 16);
          row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(c);
        }
        s.WriteBuffer(row.data(), static_cast<int64_t>(row.size()));
      }
    });
    std::printf("OK %d %d\n", w, h);
  });
}

int usage() {
  std::fprintf(stderr, "usage: imgprobe info FILE...\n       imgprobe dump FILE OUT.ppm\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  RegisterImageFormats();
  const std::string cmd = argv[1];
  if (cmd == "info" && argc >= 3) {
    bool ok = true;
    for (int i = 2; i < argc; ++i) ok = info(argv[i]) && ok;
    return ok ? 0 : 1;
  }
  if (cmd == "dump" && argc == 4) return dump(argv[2], argv[3]) ? 0 : 1;
  return usage();
}
