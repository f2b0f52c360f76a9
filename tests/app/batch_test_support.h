// Scripted stand-ins for the window's side of the batch and small photo
// fixtures made by the JPEG class itself.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/batch_transform.h"
#include "app/core/file_times.h"
#include "base/file_name_text.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"

namespace batch_test {

namespace fs = std::filesystem;

// One recorder for all four interfaces: every call becomes one line in
// Events, so a test sees what happened and in which order.
class TRecorder : public TCommandPrompter,
                  public TCommandProgressSink,
                  public TBatchFileList,
                  public TCommandMessageLog {
 public:
  struct Question {
    QString Headline, Text;
    TMessageKind Kind;
    TMessageButtons Buttons;
  };
  std::vector<std::string> Events;
  std::vector<Question> Questions;
  std::deque<int> Answers;  // given in turn; mrYes when empty
  std::vector<int> Positions;
  std::vector<QString> Messages;
  QString Status;
  int Max = -1;
  bool Thumbnails = false;

  int ShowMessage(const QString& Headline, const QString& Text, TMessageKind Kind,
                  TMessageButtons Buttons) override {
    Questions.push_back({Headline, Text, Kind, Buttons});
    Events.push_back("ask");
    if (Answers.empty()) return mrYes;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  void SetProgressMax(int M) override {
    Max = M;
    Events.push_back("max " + std::to_string(M));
  }
  void SetProgressPosition(int P) override { Positions.push_back(P); }
  void SetStatusText(const QString& T) override {
    Status = T;
    Events.push_back("status " + T.toStdString());
  }
  void ReextractThumbnail(const QString& Path) override {
    Events.push_back("reextract " + FileName(Path));
  }
  void ReloadThumbnailCache() override { Events.push_back("reload cache"); }
  void RebuildList() override { Events.push_back("rebuild list"); }
  void RefreshFirstSelected() override { Events.push_back("refresh first"); }
  bool ShowsThumbnails() const override { return Thumbnails; }
  void RefreshPreview() override { Events.push_back("refresh preview"); }
  void ClearMessages() override {
    Messages.clear();
    Events.push_back("clear messages");
  }
  void AddMessage(const QString& T) override {
    Messages.push_back(T);
    Events.push_back("message " + T.toStdString());
  }

  static std::string FileName(const QString& Path) { return fs::path(Path.toStdString()).filename().string(); }
};

inline QString Q(const fs::path& p) { return FileNameText(QByteArray::fromStdString(p.string())); }

// A JPEG of W x H whose left half is red and right half blue.
inline void MakePhoto(const fs::path& Path, int W, int H) {
  TJpegGraphic g;
  g.NewImage(W, H, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixel(x, y, x < W / 2 ? 0xFF0000u : 0x0000FFu);
  g.SaveToFile(Path.string());
}

struct Size {
  int W = 0, H = 0;
  bool operator==(const Size& o) const { return W == o.W && H == o.H; }
};
inline std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.W << "x" << s.H; }

inline Size PhotoSize(const fs::path& Path) {
  TJpegGraphic g;
  g.LoadFromFile(Path.string());
  return {g.Width(), g.Height()};
}

inline std::string FileBytes(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out << Bytes;
}

// Cuts the photo in the middle of its picture data (its lower part missing).
inline void Truncate(const fs::path& Path) {
  std::string bytes = FileBytes(Path);
  const std::size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  bytes.resize(scan + (bytes.size() - scan) / 2);
  WriteBytes(Path, bytes);
}

inline ino_t InodeOf(const fs::path& Path) {
  struct stat st{};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Sets both times of a file to the given second (far in the past).
inline void SetTimes(const fs::path& Path, time_t Seconds) {
  TFileTimes t;
  t.LastAccess = {Seconds, 123456789};
  t.LastWrite = {Seconds, 987654321};
  ASSERT_TRUE(RestoreFileTimes(Q(Path), t));
}

inline TFileTimes TimesOf(const fs::path& Path) {
  TFileTimes t;
  EXPECT_TRUE(ReadFileTimes(Q(Path), t)) << Path;
  return t;
}

// A private folder of photos for one test, removed afterwards.
class BatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterImageFormats();
    char tmpl[] = "/tmp/npl_batch_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    Settings.CurrentFolder = Q(Dir);
  }
  void TearDown() override {
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(Dir, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Dir, ec);
  }

  // Photos named Names, each W x H, in Dir; returns their full paths.
  QStringList MakePhotos(const std::vector<std::string>& Names, int W = 25, int H = 35) {
    QStringList paths;
    for (const std::string& n : Names) {
      MakePhoto(Dir / n, W, H);
      paths << Q(Dir / n);
    }
    return paths;
  }

  // Snapshot of every file of Dir (name -> bytes), to prove nothing changed.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> m;
    for (auto& e : fs::recursive_directory_iterator(Dir))
      if (e.is_regular_file()) m[fs::relative(e.path(), Dir).string()] = FileBytes(e.path());
    return m;
  }

  TBatchOutcome Resize(const QStringList& Paths) {
    TBatchProcessor p(R, R, R, R);
    return p.ResizeSelection(Paths, Settings);
  }
  TBatchOutcome Rotate(const QStringList& Paths, int Angle) {
    TBatchProcessor p(R, R, R, R);
    return p.RotateSelection(Paths, Settings, Angle);
  }

  fs::path Dir;
  TBatchSettings Settings;
  TRecorder R;
};

}  // namespace batch_test
