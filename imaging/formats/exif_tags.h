// The few Exif tags the program reads or changes in a photo's APP1 segment:
// the orientation, the pixel dimensions and the capture date. The walk reads
// IFD 0 and the Exif sub-IFD only, checks every offset and count against the
// segment's length before it touches a byte, and treats the whole segment as
// unreadable when any part of those two directories is out of bounds (a
// segment it cannot read is then copied unchanged and none of its tags is
// used). No other tag is parsed; the segment's other bytes are never moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace npl::exif {

// What the walk found; offsets are from the start of the segment's payload
// ("Exif\0\0" included), 0 for a tag that is not there.
struct ExifLayout {
  bool BigEndian = false;
  int Orientation = 0;               // 1..8, 0 when absent or out of range
  std::size_t OrientationAt = 0;     // the 2-byte value of a SHORT tag
  std::size_t WidthAt = 0;           // PixelXDimension's value field
  bool WidthIsLong = false;          // LONG (4 bytes) or SHORT (2 bytes)
  std::size_t HeightAt = 0;          // PixelYDimension's value field
  bool HeightIsLong = false;
  std::string DateTimeOriginal;      // "YYYY:MM:DD HH:MM:SS" as stored (19 characters), or empty
};

// True when Data starts with the Exif identifier "Exif\0\0".
bool IsExifPayload(const std::uint8_t* Data, std::size_t Size);

// Walks the payload of an APP1 segment (what follows the two length bytes).
// False when it is not Exif or does not parse; Layout is then untouched.
bool ParseExif(const std::uint8_t* Data, std::size_t Size, ExifLayout& Layout);

// The orientation (1..8); 1 when the segment has none or does not parse.
int ReadOrientation(const std::uint8_t* Data, std::size_t Size);

// Changes the tags in place: Orientation (when > 0) where the tag exists,
// PixelXDimension and PixelYDimension (when Width and Height > 0) where they
// exist. Nothing is added. False, with nothing changed, when the segment does
// not parse or a value does not fit its tag.
bool UpdateTags(std::uint8_t* Data, std::size_t Size, int Orientation, std::uint32_t Width,
                std::uint32_t Height);

// The thumbnail of IFD 1 (the directory IFD 0 points on to), when there is
// one. Offsets are from the start of the payload, 0 for what is not there.
struct ExifThumbnail {
  std::size_t NextIfdAt = 0;     // IFD 0's pointer to IFD 1
  std::size_t Ifd1 = 0;          // IFD 1's entry count; 0 when its table does not lie inside
  std::size_t JpegAt = 0;        // the JPEG thumbnail's bytes, lying wholly inside
  std::size_t JpegSize = 0;
  std::size_t JpegAtField = 0;   // the LONG value fields of JPEGInterchangeFormat
  std::size_t JpegSizeField = 0; // and of its length
  std::size_t OrientationAt = 0; // IFD 1's own orientation (SHORT)
  std::size_t WidthAt = 0, HeightAt = 0;  // ImageWidth and ImageLength of IFD 1
  bool WidthIsLong = false, HeightIsLong = false;
};
// False when the payload does not parse or has no IFD 1; true with Jpeg* 0
// for an IFD 1 that holds no JPEG thumbnail inside the segment.
bool FindThumbnail(const std::uint8_t* Data, std::size_t Size, ExifThumbnail& Thumbnail);
// Puts Jpeg in place of the JPEG thumbnail, with its size Width x Height
// where IFD 1 names one, and IFD 1's orientation to 1 where it has the tag:
// in the old place when it fits there (the rest cleared), else at the end
// of the payload. False, with nothing changed, when the payload has no JPEG
// thumbnail or would grow beyond MaxSize.
bool ReplaceThumbnail(std::vector<std::uint8_t>& Payload, const std::vector<std::uint8_t>& Jpeg,
                      std::uint32_t Width, std::uint32_t Height, std::size_t MaxSize);
// Ends the directory chain at IFD 0 and clears IFD 1 and its thumbnail
// (cut off when they end the payload). False when there is no IFD 1.
bool RemoveThumbnail(std::vector<std::uint8_t>& Payload);

// An XMP packet: the payload of an APP1 segment that starts with Adobe's
// namespace identifier.
bool IsXmpPayload(const std::uint8_t* Data, std::size_t Size);
// Sets every tiff:Orientation of the packet (attribute or element) to
// Orientation (1..8); false when the packet has none.
bool SetXmpOrientation(std::vector<std::uint8_t>& Payload, int Orientation);

// DateTimeOriginal split into its fields when it is a real date and time
// (blanks or zeros, as cameras without a clock write, give false).
struct ExifDateTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
bool ReadDateTimeOriginal(const std::uint8_t* Data, std::size_t Size, ExifDateTime& Out);

// The eight orientations as transforms of the stored picture into the shown
// one. Composition of two orientation transforms: first A, then B.
int ComposeOrientations(int First, int Then);
// The orientation transform that turns a picture clockwise by Quarter x 90 degrees.
int QuarterTurnOrientation(int Quarter);
// True for 5..8: the shown picture is the stored one with width and height exchanged.
inline bool OrientationSwapsAxes(int Orientation) { return Orientation >= 5 && Orientation <= 8; }

}  // namespace npl::exif
