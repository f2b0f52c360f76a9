// batch_scale: the batch scale and rotate command over files given on the
// command line, without a window, beside its floor.
//
//   batch_scale --percent P [--rotate 90|270] [--mode original|copy DIR|rename MASK]
//               [--rounds N] [--threads N] FILE...
//
// Questions are answered Yes, progress goes to stderr. Prints the wall time,
// the time per file and the peak memory of the batch, and beside it, in the
// same run, the floor: each file decoded and encoded by libjpeg-turbo alone
// at the same quality (80) with a nearest-neighbour scaling step (and the
// same quarter turn), written into a scratch folder beside the batch's
// output (same file system) as durably as the batch's atomic save writes
// (temporary file, fsync, rename, folder fsync). The floor runs first, on
// the untouched inputs. --rounds repeats both (copy and rename modes only)
// and keeps the best times. Run it on copies: the mode original and
// --rotate change the files.
#include <cstdio>

#include <jpeglib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/batch_transform.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

long peakRssKiB() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// --- the window's side, answered without a window --------------------------
class TConsoleSide : public TCommandPrompter,
                     public TCommandProgressSink,
                     public TBatchFileList,
                     public TCommandMessageLog {
 public:
  int ShowMessage(const QString& Headline, const QString& Text, TMessageKind, TMessageButtons Buttons) override {
    std::fprintf(stderr, "[%s] %s\n", Headline.toUtf8().constData(), Text.toUtf8().constData());
    if (Buttons == mbsOK) {
      Refused = true;
      return mrOk;
    }
    std::fprintf(stderr, "  -> Ja\n");
    return mrYes;
  }
  void SetProgressMax(int M) override { Max = M; }
  void SetProgressPosition(int P) override {
    // one line per tenth of the whole
    if (Max > 0 && P * 10 / Max != LastTenth) {
      LastTenth = P * 10 / Max;
      std::fprintf(stderr, "  %d / %d\n", P, Max);
    }
  }
  void SetStatusText(const QString& T) override { std::fprintf(stderr, "%s\n", T.toUtf8().constData()); }
  void ReextractThumbnail(const QString&) override {}
  void ReloadThumbnailCache() override {}
  void RebuildList() override {}
  void RefreshFirstSelected() override {}
  bool ShowsThumbnails() const override { return false; }
  void RefreshPreview() override {}
  void ClearMessages() override {}
  void AddMessage(const QString& T) override { Summary = T; }

  int Max = 0;
  int LastTenth = -1;
  bool Refused = false;
  QString Summary;
};

// --- the floor: libjpeg-turbo alone ------------------------------------------
// The floor does the least any batch must: decode at the DCT scale the
// target allows (as the batch's own reduced decode picks it), scale the rest
// of the way by nearest neighbour, turn, encode, write. The files are in
// memory, and every buffer is allocated and touched before the clock, so
// that neither the page cache nor fresh zeroed pages are timed.
struct Image {
  int W = 0, H = 0, C = 3;
  uint8_t* Pixels = nullptr;  // top-down, C bytes per pixel, no padding
};

// One photo's buffers, reused by every pass.
struct Buffers {
  std::vector<uint8_t> Decoded, Scaled, Turned, Encoded;
};

struct JpegError : jpeg_error_mgr {
  char Text[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegFail(j_common_ptr info) {
  auto* err = static_cast<JpegError*>(info->err);
  err->format_message(info, err->Text);
  throw std::runtime_error(err->Text);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> data;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

struct Decoder {
  jpeg_decompress_struct Info{};
  JpegError Err{};
  Decoder() {
    Info.err = jpeg_std_error(&Err);
    Err.error_exit = jpegFail;
    jpeg_create_decompress(&Info);
  }
  ~Decoder() { jpeg_destroy_decompress(&Info); }
};

// The header's size and colour, and the output size at ScaleNum / 8.
void outputSize(const std::vector<uint8_t>& data, int scaleNum, int& w, int& h, int& c, int& storedW, int& storedH) {
  Decoder d;
  jpeg_mem_src(&d.Info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d.Info, TRUE);
  storedW = int(d.Info.image_width);
  storedH = int(d.Info.image_height);
  d.Info.scale_num = unsigned(scaleNum);
  d.Info.scale_denom = 8;
  jpeg_calc_output_dimensions(&d.Info);
  w = int(d.Info.output_width);
  h = int(d.Info.output_height);
  c = d.Info.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
}

Image decode(const std::vector<uint8_t>& data, int scaleNum, uint8_t* into) {
  Decoder d;
  jpeg_mem_src(&d.Info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d.Info, TRUE);
  const bool gray = d.Info.jpeg_color_space == JCS_GRAYSCALE;
  d.Info.out_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
  d.Info.scale_num = unsigned(scaleNum);
  d.Info.scale_denom = 8;
  jpeg_start_decompress(&d.Info);
  Image img;
  img.W = int(d.Info.output_width);
  img.H = int(d.Info.output_height);
  img.C = gray ? 1 : 3;
  img.Pixels = into;
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW row = img.Pixels + size_t(d.Info.output_scanline) * img.W * img.C;
    jpeg_read_scanlines(&d.Info, &row, 1);
  }
  jpeg_finish_decompress(&d.Info);
  return img;
}

// Encodes into Out, which is large enough for any result; the size written.
size_t encode(const Image& img, std::vector<uint8_t>& out) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = jpegFail;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = out.data();
  unsigned long size = static_cast<unsigned long>(out.size());
  try {
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(img.W);
    cinfo.image_height = JDIMENSION(img.H);
    cinfo.input_components = img.C;
    cinfo.in_color_space = img.C == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = img.Pixels + size_t(cinfo.next_scanline) * img.W * img.C;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
  } catch (...) {
    jpeg_destroy_compress(&cinfo);
    throw;
  }
  jpeg_destroy_compress(&cinfo);
  if (buffer != out.data()) {  // cannot happen with the sizes given; kept honest
    out.assign(buffer, buffer + size);
    std::free(buffer);
  }
  return size;
}

// The pixel under each destination pixel's centre; none to do at the same size.
Image nearest(const Image& s, int dw, int dh, uint8_t* into) {
  if (dw == s.W && dh == s.H) return s;
  Image d;
  d.W = dw;
  d.H = dh;
  d.C = s.C;
  d.Pixels = into;
  std::vector<int> xs(static_cast<size_t>(dw));
  for (int x = 0; x < dw; ++x) xs[size_t(x)] = int((int64_t(2 * x + 1) * s.W) / (2 * int64_t(dw)));
  for (int y = 0; y < dh; ++y) {
    const int sy = int((int64_t(2 * y + 1) * s.H) / (2 * int64_t(dh)));
    const uint8_t* sr = s.Pixels + size_t(sy) * s.W * s.C;
    uint8_t* dr = d.Pixels + size_t(y) * dw * s.C;
    if (s.C == 3)
      for (int x = 0; x < dw; ++x) std::memcpy(dr + 3 * x, sr + 3 * xs[size_t(x)], 3);
    else
      for (int x = 0; x < dw; ++x) dr[x] = sr[xs[size_t(x)]];
  }
  return d;
}

// Clockwise 90 or 270: source (x, y) to (H-1-y, x) or (y, W-1-x).
Image quarterTurn(const Image& s, int angle, uint8_t* into) {
  Image d;
  d.W = s.H;
  d.H = s.W;
  d.C = s.C;
  d.Pixels = into;
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) {
      const int dx = angle == 90 ? s.H - 1 - y : y;
      const int dy = angle == 90 ? x : s.W - 1 - x;
      std::memcpy(d.Pixels + (size_t(dy) * d.W + dx) * s.C, s.Pixels + (size_t(y) * s.W + x) * s.C, size_t(s.C));
    }
  return d;
}

// With sync the file is written as a photo must be: into a temporary file,
// flushed, renamed over the target and the folder flushed. Without, plainly.
void writeFile(const std::string& path, const uint8_t* bytes, size_t size, bool sync) {
  const std::string temp = sync ? path + ".tmp" : path;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + temp);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + temp);
    }
    done += size_t(n);
  }
  if (sync) ::fsync(fd);
  ::close(fd);
  if (!sync) return;
  if (::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot rename " + temp);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

int64_t scaled(int64_t size, int percent) {
  return int64_t(std::nearbyint(double(size * percent) / 100.0));
}

// One photo of the floor: its bytes, the DCT scale the batch would decode it
// at, the target size and its buffers.
struct FloorPhoto {
  std::vector<uint8_t> Data;
  int ScaleNum = 8, TargetW = 0, TargetH = 0;
  uint64_t StoredPixelBytes = 0;  // 24-bit DIB rows at the stored size
  Buffers Buf;
};

// Reads every file and sizes and touches its buffers, all before the clock.
std::vector<FloorPhoto> prepareFloor(const std::vector<std::string>& files, bool resize, int percent) {
  std::vector<FloorPhoto> photos;
  for (const std::string& f : files) {
    FloorPhoto p;
    p.Data = readFile(f);
    int w = 0, h = 0, c = 3, sw = 0, sh = 0;
    outputSize(p.Data, 8, w, h, c, sw, sh);
    p.StoredPixelBytes = (uint64_t(sw) * 24 + 31) / 32 * 4 * uint64_t(sh);
    p.TargetW = resize ? int(scaled(sw, percent)) : sw;
    p.TargetH = resize ? int(scaled(sh, percent)) : sh;
    if (resize && c == 3) {
      // The batch's reduced decode: where it takes it, so does the floor.
      const int m = JpegShrinkNumerator(sw, sh, p.TargetW, p.TargetH);
      const int64_t rw = (int64_t(sw) * m + 7) / 8, rh = (int64_t(sh) * m + 7) / 8;
      if (m < 8 && rw * rh > 1024 && int64_t(sw) * sh > 1024) p.ScaleNum = m;
    }
    outputSize(p.Data, p.ScaleNum, w, h, c, sw, sh);
    const size_t decoded = size_t(w) * size_t(h) * size_t(c), target = size_t(p.TargetW) * size_t(p.TargetH) * size_t(c);
    for (const auto& [buffer, bytes] : {std::pair{&p.Buf.Decoded, decoded}, std::pair{&p.Buf.Scaled, target},
                                  std::pair{&p.Buf.Turned, std::max(decoded, target)},
                                  std::pair{&p.Buf.Encoded, std::max(decoded, target) + (1 << 16)}}) {
      buffer->resize(bytes);
      std::memset(buffer->data(), 1, buffer->size());
    }
    photos.push_back(std::move(p));
  }
  return photos;
}

// Decodes, scales (when resizing), turns (when rotating), encodes and writes
// each photo; returns the wall time. largestPixelBytes gets the largest
// stored picture's size in bytes (24-bit DIB rows).
double runFloor(std::vector<FloorPhoto>& photos, bool resize, int angle, const std::string& scratch, bool sync,
                uint64_t& largestPixelBytes) {
  const auto t0 = Clock::now();
  int i = 0;
  for (FloorPhoto& p : photos) {
    largestPixelBytes = std::max(largestPixelBytes, p.StoredPixelBytes);
    Image img = decode(p.Data, p.ScaleNum, p.Buf.Decoded.data());
    if (resize) img = nearest(img, p.TargetW, p.TargetH, p.Buf.Scaled.data());
    if (angle) img = quarterTurn(img, angle, p.Buf.Turned.data());
    const size_t n = encode(img, p.Buf.Encoded);
    writeFile(scratch + "/" + std::to_string(i++) + ".jpg", p.Buf.Encoded.data(), n, sync);
  }
  return seconds(t0, Clock::now());
}

double cpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

struct FloorResult {
  double Sync = 0, NoSync = 0, Cpu = 0, Cold = 0;
  uint64_t Largest = 0;
  bool Ok = false;
};

// The floor in a child process: once with fsync (its wall and cpu time are
// the floor), once without.
FloorResult runFloorInChild(const std::vector<std::string>& files, bool resize, int percent, int angle,
                            const std::string& outputFolder) {
  FloorResult result;
  int fds[2];
  if (::pipe(fds) != 0) {
    std::perror("pipe");
    return result;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    FloorResult r;
    // Beside the batch's output, on the same file system.
    std::string pattern = outputFolder + "/.batch_scale_floor_XXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back('\0');
    if (::mkdtemp(tmpl.data())) {
      try {
        std::vector<FloorPhoto> photos = prepareFloor(files, resize, percent);
        // A first pass in the fresh process pays libjpeg's own first
        // allocations; the floor proper is the second, warm pass.
        uint64_t ignored = 0;
        r.Cold = runFloor(photos, resize, angle, tmpl.data(), true, ignored);
        const double cpu0 = cpuSeconds();
        r.Sync = runFloor(photos, resize, angle, tmpl.data(), true, r.Largest);
        r.Cpu = cpuSeconds() - cpu0;
        r.NoSync = runFloor(photos, resize, angle, tmpl.data(), false, ignored);
        r.Ok = true;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "floor error: %s\n", e.what());
      }
      std::error_code ec;
      std::filesystem::remove_all(tmpl.data(), ec);
    }
    (void)!::write(fds[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(fds[1]);
  if (child < 0 || ::read(fds[0], &result, sizeof result) != ssize_t(sizeof result)) result = {};
  ::close(fds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return result;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: batch_scale --percent P [--rotate 90|270] [--mode original|copy DIR|rename MASK]\n"
               "                   [--rounds N] [--threads N] FILE...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  TBatchSettings settings;
  bool resize = false;
  int angle = 0;
  int rounds = 1;
  int threads = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--percent") {
      settings.Percent = std::atoi(next().c_str());
      resize = true;
    } else if (a == "--rotate") {
      angle = std::atoi(next().c_str());
      if (angle != 90 && angle != 270) usage();
    } else if (a == "--rounds") {
      rounds = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--threads") {
      threads = std::max(1, std::atoi(next().c_str()));
    } else if (a == "--mode") {
      const std::string m = next();
      if (m == "original") {
        settings.TargetMode = TBatchTargetMode::Original;
      } else if (m == "copy") {
        settings.TargetMode = TBatchTargetMode::Copy;
        settings.CopyFolder = QString::fromStdString(
            std::filesystem::absolute(next()).lexically_normal().string());
      } else if (m == "rename") {
        settings.TargetMode = TBatchTargetMode::Rename;
        settings.Mask = QString::fromStdString(next());
      } else {
        usage();
      }
    } else if (!a.empty() && a[0] == '-') {
      usage();
    } else {
      files.push_back(std::filesystem::absolute(a).lexically_normal().string());
    }
  }
  if ((!resize && !angle) || files.empty()) usage();

  // Each round runs the floor first, on the untouched inputs, in a child
  // process (so that the batch's ru_maxrss is its own peak), then the batch.
  // Both read the files from a warm page cache. The in-place modes change
  // their inputs and so run one round only.
  const bool inPlace = angle != 0 || settings.TargetMode == TBatchTargetMode::Original;
  if (inPlace && rounds > 1) {
    std::fprintf(stderr, "--rounds needs --mode copy or rename without --rotate\n");
    return 2;
  }
  for (const std::string& f : files) {
    try {
      (void)readFile(f);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      return 1;
    }
  }

  RegisterImageFormats();
  QStringList paths;
  for (const std::string& f : files) paths << QFile::decodeName(f.c_str());
  settings.CurrentFolder = QString::fromStdString(std::filesystem::path(files[0]).parent_path().string());

  FloorResult best;
  double bestWall = 1e300, bestCpu = 1e300;
  long rssBefore = 0, rssBatch = 0;
  TConsoleSide side;
  for (int round = 0; round < rounds; ++round) {
    const std::string outputFolder = settings.TargetMode == TBatchTargetMode::Copy && resize
                                         ? settings.CopyFolder.toStdString()
                                         : std::filesystem::path(files[0]).parent_path().string();
    const FloorResult floor = runFloorInChild(files, resize, settings.Percent, angle, outputFolder);
    if (!floor.Ok) return 1;
    if (round == 0 || floor.Sync < best.Sync) best.Sync = floor.Sync;
    if (round == 0 || floor.NoSync < best.NoSync) best.NoSync = floor.NoSync;
    if (round == 0 || floor.Cpu < best.Cpu) best.Cpu = floor.Cpu;
    if (round == 0 || floor.Cold < best.Cold) best.Cold = floor.Cold;
    best.Largest = floor.Largest;

    TBatchProcessor batch(side, side, side, side);
    batch.SetWorkers(threads);
    if (round == 0) rssBefore = peakRssKiB();
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    try {
      std::vector<TPhotoStep> steps;
      if (resize) steps.push_back(BatchScaleStep(settings.Percent));
      if (angle != 0) steps.push_back(LosslessTurnStep(angle));  // decoded when it follows the scale
      const TBatchOutcome outcome = batch.ProcessSelection(paths, settings, std::move(steps));
      if (outcome != TBatchOutcome::Done) {
        std::fprintf(stderr, "batch ended without processing\n");
        return 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      return 1;
    }
    bestWall = std::min(bestWall, seconds(t0, Clock::now()));
    bestCpu = std::min(bestCpu, cpuSeconds() - cpu0);
    rssBatch = peakRssKiB();
  }

  const size_t n = files.size();
  const uint64_t largest = best.Largest;
  const int workers = threads > 0 ? threads : BatchDefaultWorkers();
  // One worker holds one photo; more hold at most the pool's budget.
  const double limitMiB = workers == 1 ? 2.5 * double(largest) / (1024.0 * 1024.0) + 40.0
                                       : double(BatchMemoryBudget()) / (1024.0 * 1024.0) + 40.0;
  std::printf("files:                %zu (best of %d round%s)\n", n, rounds, rounds > 1 ? "s" : "");
  std::printf("workers:              %d (memory budget %.0f MiB)\n", workers,
              double(BatchMemoryBudget()) / (1024.0 * 1024.0));
  std::printf("summary:              %s\n", side.Summary.toUtf8().constData());
  std::printf("batch wall time:      %.3f s (%.1f ms per file)\n", bestWall, 1000.0 * bestWall / double(n));
  std::printf("batch cpu time:       %.3f s\n", bestCpu);
  std::printf("batch peak memory:    %.1f MiB (ru_maxrss; %.1f MiB before the batch)\n", rssBatch / 1024.0,
              rssBefore / 1024.0);
  std::printf("largest photo:        %.1f MiB of pixels; memory target %.1f MiB\n",
              double(largest) / (1024.0 * 1024.0), limitMiB);
  std::printf("floor wall time:      %.3f s (%.1f ms per file; libjpeg-turbo at the batch's DCT scale, nearest neighbour, durable write)\n",
              best.Sync, 1000.0 * best.Sync / double(n));
  std::printf("floor cpu time:       %.3f s\n", best.Cpu);
  std::printf("floor, first pass:    %.3f s (%.1f ms per file; in a fresh process)\n", best.Cold,
              1000.0 * best.Cold / double(n));
  std::printf("floor, plain write:   %.3f s (%.1f ms per file)\n", best.NoSync, 1000.0 * best.NoSync / double(n));
  std::printf("batch / floor:        %.3f wall, %.3f cpu (target: 1.0 on one worker, 0.25 on eight); %.3f against the first pass\n",
              bestWall / best.Sync, bestCpu / best.Cpu, bestWall / best.Cold);
  std::printf("memory within target: %s\n", rssBatch / 1024.0 <= limitMiB ? "yes" : "no");
  return 0;
}
