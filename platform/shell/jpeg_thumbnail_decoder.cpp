#include "jpeg_thumbnail_decoder.h"

#include "safe_files.h"

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <sys/stat.h>

#include "formats/jpeg_codec.h"

#include "formats/exif_tags.h"
#include "file_name_text.h"

namespace {

// Photos above this many pixels are refused before anything is allocated: a
// tiny hostile file can claim 65500 x 65500 pixels.
constexpr quint64 kMaxSourcePixels = 400ull * 1000 * 1000;
// What one thumbnail decode may take in all (the image library's default cap).
constexpr quint64 kMaxDecodeBytes = 1ull << 30;

// libjpeg reports fatal errors through error_exit, which must not return. It
// jumps back into the C-style frame below; no C++ object with a destructor is
// alive between setjmp and longjmp.
struct JpegErrorFrame {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr cinfo) {
  auto* frame = reinterpret_cast<JpegErrorFrame*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, frame->message);
  longjmp(frame->jump, 1);
}

// Warnings (corrupt data, premature end) are not fatal: a damaged photo still
// gives what could be read.
void onJpegMessage(j_common_ptr, int) {}

enum class JpegSourceKind { File, Memory };

struct JpegDecodeJob {
  JpegSourceKind kind;
  FILE* file;
  const uchar* data;
  unsigned long size;
  int fitWidth;
  int fitHeight;
  QImage* out;  // constructed by the caller; assigned before any libjpeg call that can fail
  int imageWidth;
  int imageHeight;
  int orientation;  // Exif 1..8
  char message[JMSG_LENGTH_MAX];
  quint64 dataBytes;  // compressed bytes the file holds
};

// The orientation of the first Exif segment among the saved markers (1 when none).
int savedOrientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && npl::exif::IsExifPayload(m->data, m->data_length))
      return npl::exif::ReadOrientation(m->data, m->data_length);
  return 1;
}

// The picture as the camera's orientation tag says it is to be shown.
QImage upright(const QImage& image, int orientation) {
  switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
  }
}

constexpr J_COLOR_SPACE kRgb32Space =
    (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) ? JCS_EXT_BGRX : JCS_EXT_XRGB;

inline QRgb cmykToRgb(const JSAMPLE* p, bool inverted) {
  int c = p[0], m = p[1], y = p[2], k = p[3];
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  // Adobe writes CMYK inverted: the stored value is the amount of white.
  return qRgb(c * k / 255, m * k / 255, y * k / 255);
}

bool runJpegDecode(JpegDecodeJob* job) {
  jpeg_decompress_struct cinfo;
  JpegErrorFrame err;
  npl::jpeg::SegmentBudget segments;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onJpegError;
  err.pub.emit_message = onJpegMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    std::memcpy(job->message, err.message, sizeof job->message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  if (job->kind == JpegSourceKind::File)
    jpeg_stdio_src(&cinfo, job->file);
  else
    jpeg_mem_src(&cinfo, job->data, job->size);
  // The Exif segment, kept within the library's bounds: a file of many
  // segments is read in one pass.
  static const int exifCode = JPEG_APP0 + 1;
  npl::jpeg::KeepSegmentsWithinBounds(cinfo, segments, &exifCode, 1);
  jpeg_read_header(&cinfo, TRUE);
  job->imageWidth = static_cast<int>(cinfo.image_width);
  job->imageHeight = static_cast<int>(cinfo.image_height);
  job->orientation = savedOrientation(cinfo);
  if (static_cast<quint64>(cinfo.image_width) * cinfo.image_height > kMaxSourcePixels) {
    std::snprintf(job->message, sizeof job->message, "image of %ux%u pixels is too large",
                  cinfo.image_width, cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : kRgb32Space;
  cinfo.scale_num = 1;
  // The box holds the picture as shown, turned for some orientations.
  const QSize fit = npl::exif::OrientationSwapsAxes(job->orientation)
                        ? QSize(job->fitHeight, job->fitWidth)
                        : QSize(job->fitWidth, job->fitHeight);
  cinfo.scale_denom = static_cast<unsigned>(
      jpegScaleDenominator(QSize(job->imageWidth, job->imageHeight), fit));
  // The result is scaled down further anyway; plain upsampling is faster.
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.dct_method = JDCT_ISLOW;

  // Even a small thumbnail of a progressive file needs the whole
  // coefficient buffer: the image library's budget decides, before libjpeg
  // allocates it.
  jpeg_calc_output_dimensions(&cinfo);
  npl::jpeg::FrameShape shape;
  shape.Width = static_cast<int>(cinfo.image_width);
  shape.Height = static_cast<int>(cinfo.image_height);
  shape.Components = cinfo.num_components;
  for (int i = 0; i < cinfo.num_components && i < 4; ++i) {
    shape.HSamp[i] = cinfo.comp_info[i].h_samp_factor;
    shape.VSamp[i] = cinfo.comp_info[i].v_samp_factor;
  }
  shape.MultiScan = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
  const quint64 outputBytes = quint64(cinfo.output_width) * cinfo.output_height * 4;
  if (npl::jpeg::CheckDecodeBudget(outputBytes, npl::jpeg::DecoderWorkingBytes(shape), job->dataBytes,
                                   kMaxDecodeBytes) != npl::jpeg::BudgetVerdict::Fits) {
    std::snprintf(job->message, sizeof job->message, "image of %ux%u pixels needs too much memory",
                  cinfo.image_width, cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);

  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  *job->out = QImage(width, height, QImage::Format_RGB32);
  if (job->out->isNull()) {
    std::snprintf(job->message, sizeof job->message, "out of memory for %dx%d pixels", width,
                  height);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  uchar* bits = job->out->bits();
  const qsizetype stride = job->out->bytesPerLine();
  JSAMPARRAY cmykRow = nullptr;
  if (cmyk) {
    // Allocated by libjpeg's pool, so it is released by jpeg_destroy even after a jump.
    cmykRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                         cinfo.output_width * 4, 1);
  }
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    if (cmyk) {
      jpeg_read_scanlines(&cinfo, cmykRow, 1);
      auto* dst = reinterpret_cast<QRgb*>(bits + y * stride);
      const JSAMPLE* src = cmykRow[0];
      for (int x = 0; x < width; ++x) dst[x] = cmykToRgb(src + 4 * x, inverted);
    } else {
      JSAMPROW row = bits + y * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

struct JpegEncodeJob {
  const uchar* bits;
  qsizetype stride;
  int width;
  int height;
  int quality;
  unsigned char* buffer;  // malloc'd by libjpeg
  unsigned long size;
};

bool runJpegEncode(JpegEncodeJob* job) {
  jpeg_compress_struct cinfo;
  JpegErrorFrame err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onJpegError;
  err.pub.emit_message = onJpegMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &job->buffer, &job->size);
  cinfo.image_width = static_cast<JDIMENSION>(job->width);
  cinfo.image_height = static_cast<JDIMENSION>(job->height);
  cinfo.input_components = 4;
  cinfo.in_color_space = kRgb32Space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, job->quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uchar*>(job->bits + cinfo.next_scanline * job->stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool isJpegSignature(const char* data, qint64 size) {
  return size >= 3 && static_cast<uchar>(data[0]) == 0xFF && static_cast<uchar>(data[1]) == 0xD8 &&
         static_cast<uchar>(data[2]) == 0xFF;
}

int jpegScaleDenominator(QSize imageSize, QSize fit) {
  if (!fit.isValid() || fit.isEmpty() || imageSize.isEmpty()) return 1;
  const double s = std::min({1.0, double(fit.width()) / imageSize.width(),
                             double(fit.height()) / imageSize.height()});
  const auto needW = static_cast<qint64>(std::ceil(imageSize.width() * s));
  const auto needH = static_cast<qint64>(std::ceil(imageSize.height() * s));
  for (int d : {8, 4, 2}) {
    // libjpeg rounds the reduced size up.
    const qint64 w = (imageSize.width() + d - 1) / d;
    const qint64 h = (imageSize.height() + d - 1) / d;
    if (w >= needW && h >= needH) return d;
  }
  return 1;
}

static bool finishDecode(JpegDecodeJob& job, bool ok, QImage* out, QSize* imageSize,
                         QString* error) {
  // Sizes and pictures as shown: the camera's orientation applied.
  const bool swaps = npl::exif::OrientationSwapsAxes(job.orientation);
  if (imageSize)
    *imageSize = swaps ? QSize(job.imageHeight, job.imageWidth) : QSize(job.imageWidth, job.imageHeight);
  if (!ok) {
    *out = QImage();
    if (error) *error = QString::fromLocal8Bit(job.message);
  } else if (job.orientation != 1) {
    *out = upright(*out, job.orientation);
  }
  return ok;
}

bool decodeJpegThumbnail(const QString& path, QSize fit, QImage* out, QSize* imageSize,
                         QString* error) {
  FILE* file = std::fopen(NativeFileName(path).constData(), "rb");
  if (!file) {
    if (error)
      *error = QStringLiteral("%1 kann nicht geöffnet werden: %2")
                   .arg(path, QString::fromStdString(safe_files::FileErrorText(errno)));
    return false;
  }
  struct stat st {};
  const quint64 fileBytes = ::fstat(fileno(file), &st) == 0 && st.st_size > 0 ? quint64(st.st_size) : 0;
  JpegDecodeJob job{JpegSourceKind::File, file, nullptr, 0, fit.width(), fit.height(), out,
                    0, 0, 1, {}, fileBytes};
  const bool ok = runJpegDecode(&job);
  std::fclose(file);
  return finishDecode(job, ok, out, imageSize, error);
}

bool decodeJpegThumbnailFromMemory(const uchar* data, qint64 size, QSize fit, QImage* out,
                                   QSize* imageSize, QString* error) {
  if (size <= 0) {
    if (error) *error = QStringLiteral("empty JPEG data");
    return false;
  }
  JpegDecodeJob job{JpegSourceKind::Memory, nullptr, data, static_cast<unsigned long>(size),
                    fit.width(), fit.height(), out, 0, 0, 1, {}, quint64(size)};
  const bool ok = runJpegDecode(&job);
  return finishDecode(job, ok, out, imageSize, error);
}

QByteArray encodeJpegThumbnail(const QImage& image, int quality) {
  if (image.isNull()) return {};
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  JpegEncodeJob job{rgb.constBits(), rgb.bytesPerLine(), rgb.width(), rgb.height(),
                    std::clamp(quality, 1, 100), nullptr, 0};
  const bool ok = runJpegEncode(&job);
  QByteArray result;
  if (ok && job.buffer) result = QByteArray(reinterpret_cast<const char*>(job.buffer), qsizetype(job.size));
  std::free(job.buffer);
  return result;
}
