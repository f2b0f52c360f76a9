/*
 * Checks the stream layer and whole-file saving. It covers TMemoryStream reads, writes, seeks and
 * size changes, including refusal of positions that would overflow, and TFileStream open and read
 * errors. It also covers SaveToFile and WriteFileAtomically, which leave the old file as it was
 * when writing fails. The CoreStreamFiles fixture gives each test its own folder, and entries()
 * counts what is left in it so the tests can show that no temporary file survives a save or a
 * failed one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imaging/core/stream.h"
#include "tests/imaging/core_test_format.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class CoreStreamFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/npl_core_stream_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Owner permissions are added back first so removal is not blocked by permissions a test
    // changed, and both calls take an error_code so cleanup cannot throw from TearDown.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Names in the folder other than the given ones (leftover temporary files).
  int entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST(CoreMemoryStream, ReadWriteSeekAndExactVariants) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(2);
  char buf[8] = {};
  // Read returns what it could get, 4 of the 8 asked for, and 0 at the end; ReadBuffer must get
  // every byte and throws EReadError otherwise.
  EXPECT_EQ(s.Read(buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  EXPECT_EQ(s.Read(buf, 1), 0);
  s.Seek(-3, soEnd);
  s.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "def");
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
  try {
    s.ReadBuffer(buf, 1);
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
    EXPECT_STREQ(e.ClassName(), "EReadError");
  }
  EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
  s.Seek(10, soBeginning);  // past the end: a write fills zeros
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 11);
  // The gap from the old end at 6 up to position 10 is zero-filled, so byte 8 is 0 and the size is
  // 10 + 1 = 11.
  EXPECT_EQ(s.Memory()[8], 0);
  s.SetSize(3);
  // Shrinking below the position pulls the position back to the new end.
  EXPECT_EQ(s.Position(), 3);

  TMemoryStream copy;
  // A count of 0 copies the whole source from its start, even though its position is already at
  // the end.
  EXPECT_EQ(copy.CopyFrom(s, 0), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Memory()), 3), "abc");
}

// A position far beyond any memory is refused, never wrapped around into a
// write before the buffer.
TEST(CoreMemoryStream, FarPositionsAreRefusedNotWrapped) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.Seek(INT64_MAX - 2, soBeginning), INT64_MAX - 2);
  // The position itself may lie far out, but a write there would pass INT64_MAX, so it throws and
  // the size stays 3.
  EXPECT_THROW(s.WriteBuffer("12345678", 8), EWriteError);
  EXPECT_EQ(s.Size(), 3);
  s.SetPosition(10);
  EXPECT_THROW(s.Seek(INT64_MAX, soCurrent), EStreamError);
  EXPECT_THROW(s.Seek(INT64_MAX, soEnd), EStreamError);
  // Failed seeks leave the position where it was.
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(s.Seek(-3, soEnd), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 3), "abc");
}

TEST_F(CoreStreamFiles, FileStreamOpenErrorsNameTheFile) {
  const std::string missing = (dir_ / "missing.jpg").string();
  try {
    TFileStream f(missing, fmOpenRead);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.jpg"), std::string::npos);
  }
  {
    TFileStream f((dir_ / "a.bin").string(), fmCreate);
    f.WriteBuffer("hello", 5);
    EXPECT_EQ(f.Size(), 5);
    f.SetPosition(1);
    char c[4];
    f.ReadBuffer(c, 4);
    EXPECT_EQ(std::string(c, 4), "ello");
    EXPECT_THROW(f.ReadBuffer(c, 1), EReadError);
  }
  EXPECT_THROW(TFileStream(dir_.string(), fmOpenRead), EFOpenError);  // a folder is no file
}

TEST_F(CoreStreamFiles, SaveToFileReplacesAtomicallyAndKeepsMode) {
  const fs::path target = dir_ / "photo.tst";
  std::ofstream(target, std::ios::binary) << "OLD CONTENT";
  ::chmod(target.c_str(), 0640);

  TTestGraphic g;
  g.NewImage(2, 3, ifRgb24, nullptr, 0, 0);
  g.FillWith(MakeColor(9, 8, 7));
  g.SaveToFile(target.string());
  EXPECT_EQ(readAll(target), std::string("T\x01\x02\x03\x09\x08\x07", 7));
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The replaced file keeps its old mode bits, and only one entry remains, so no temporary file is
  // left beside it.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1);

  TTestGraphic back;
  back.LoadFromFile(target.string());
  EXPECT_EQ(back.GetPixel(1, 2), MakeColor(9, 8, 7));

  // A new file gets the usual permissions (umask applied).
  g.SaveToFile((dir_ / "new.tst").string());
  EXPECT_TRUE(fs::exists(dir_ / "new.tst"));
}

// The owner and group go over before the mode, so a rewrite keeps the
// set-group-ID bit; a mode given for the file (a copy's source's) is taken
// for new and existing files alike.
TEST_F(CoreStreamFiles, RewriteKeepsSetgidAndAGivenModeIsTaken) {
  const fs::path target = dir_ / "shared.tst";
  std::ofstream(target, std::ios::binary) << "OLD";
  ASSERT_EQ(::chmod(target.c_str(), 02664), 0);
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 07777, 02664u);
  TMemoryStream m(reinterpret_cast<const uint8_t*>("NEW"), 3);
  m.SaveToFile(target.string());
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The set-group-ID bit survives the rewrite along with the rest of the mode.
  EXPECT_EQ(st.st_mode & 07777, 02664u);
  EXPECT_EQ(readAll(target), "NEW");

  const auto write = [&](const fs::path& p, int mode) {
    WriteFileAtomically(p.string(), [](TStream& s) { s.WriteBuffer("C", 1); }, mode);
    struct stat written{};
    EXPECT_EQ(stat(p.c_str(), &written), 0);
    return written.st_mode & 07777;
  };
  EXPECT_EQ(write(dir_ / "copy.tst", 0600), 0600u);
  // On an existing file the given mode replaces the old one, so 0600 becomes 0640.
  EXPECT_EQ(write(dir_ / "copy.tst", 0640), 0640u);
  EXPECT_EQ(entries(), 2);
}

TEST_F(CoreStreamFiles, FailingWriterLeavesOldFileUntouched) {
  const fs::path target = dir_ / "photo.tst";
  const std::string old = "ORIGINAL BYTES";
  std::ofstream(target, std::ios::binary) << old;
  TTestGraphic g;
  g.NewImage(2, 2, ifRgb24, nullptr, 0, 0);
  g.FailWriteAfter = 3;  // writes part of the file, then "the disk is full"
  EXPECT_THROW(g.SaveToFile(target.string()), ETestFormatError);
  EXPECT_EQ(readAll(target), old);
  EXPECT_EQ(entries(), 1);  // no temporary file left behind

  EXPECT_THROW(g.SaveToFile((dir_ / "fresh.tst").string()), ETestFormatError);
  // A failed save to a new name creates no file at all.
  EXPECT_FALSE(fs::exists(dir_ / "fresh.tst"));
  EXPECT_EQ(entries(), 1);
}

TEST_F(CoreStreamFiles, WriteProtectedAndOddTargetsAreRefused) {
  const fs::path target = dir_ / "locked.tst";
  std::ofstream(target, std::ios::binary) << "KEEP";
  ::chmod(target.c_str(), 0444);
  TTestGraphic g;
  g.NewImage(1, 1, ifRgb24, nullptr, 0, 0);
  try {
    g.SaveToFile(target.string());
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    // The message is checked for its write-protection wording, and the protected file keeps its
    // bytes.
    EXPECT_NE(std::string(e.what()).find("schreibgeschützt"), std::string::npos);
  }
  EXPECT_EQ(readAll(target), "KEEP");
  EXPECT_EQ(entries(), 1);

  fs::create_directory(dir_ / "folder.tst");
  EXPECT_THROW(g.SaveToFile((dir_ / "folder.tst").string()), EFCreateError);
  // A folder in the target's place and a missing parent folder are both refused with the same
  // error.
  EXPECT_THROW(g.SaveToFile((dir_ / "no" / "such" / "x.tst").string()), EFCreateError);
}

TEST_F(CoreStreamFiles, SymbolicLinkIsFollowed) {
  const fs::path real = dir_ / "real.tst";
  std::ofstream(real, std::ios::binary) << "x";
  fs::create_symlink(real, dir_ / "link.tst");
  TMemoryStream m(reinterpret_cast<const uint8_t*>("NEW"), 3);
  m.SaveToFile((dir_ / "link.tst").string());
  // The link stays a link, and the new bytes land in the file it points to.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.tst"));
  EXPECT_EQ(readAll(real), "NEW");
}

}  // namespace
