// The file list's thumbnail decoder pointed at the image library.
#include "tests/app/batch_test_support.h"

#include "imaging/formats/png_graphic.h"
#include "platform/shell/image_library_thumbnail_decoder.h"
#include "platform/shell/thumbnail_decoder.h"
#include "platform/shell/thumbnail_provider.h"
#include "tests/app/sandbox_home.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace batch_test;

class ThumbnailHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterImageFormats();
    ASSERT_TRUE(FDir.isValid());
    Dir = FDir.path();
  }
  void TearDown() override { setThumbnailDecoderHook({}); }
  QString Path(const char* name) const { return Dir + "/" + name; }
  QTemporaryDir FDir;
  QString Dir;
};

bool IsRed(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; }
bool IsBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80; }

TEST_F(ThumbnailHookTest, ARegisteredFormatIsReadByItsClassAndScaledToFit) {
  MakePhoto(Path("foto.jpg").toStdString(), 64, 48);  // left red, right blue
  QSize size;
  const QImage thumb = DecodeThumbnailWithImageLibrary(Path("foto.jpg"), QSize(32, 32), size);
  ASSERT_FALSE(thumb.isNull());
  EXPECT_EQ(size, QSize(64, 48));
  EXPECT_EQ(thumb.size(), QSize(32, 24));
  EXPECT_TRUE(IsRed(thumb.pixel(4, 12)));
  EXPECT_TRUE(IsBlue(thumb.pixel(28, 12)));
  // A small picture is never enlarged.
  const QImage same = DecodeThumbnailWithImageLibrary(Path("foto.jpg"), QSize(200, 200), size);
  EXPECT_EQ(same.size(), QSize(64, 48));
}

TEST_F(ThumbnailHookTest, ADamagedPhotoGivesANullImageAndOthersGoToQt) {
  WriteBytes(Path("kaputt.jpg").toStdString(), std::string("\xFF\xD8\xFF\xE0 kaputt", 11));
  QSize size(1, 1);
  EXPECT_TRUE(DecodeThumbnailWithImageLibrary(Path("kaputt.jpg"), QSize(32, 32), size).isNull());
  EXPECT_FALSE(size.isValid());

  // BMP has no class in the registry: Qt's reader serves it.
  QImage bmp(20, 10, QImage::Format_RGB32);
  bmp.fill(Qt::blue);
  ASSERT_TRUE(bmp.save(Path("blau.bmp"), "BMP"));
  const QImage thumb = DecodeThumbnailWithImageLibrary(Path("blau.bmp"), QSize(32, 32), size);
  ASSERT_FALSE(thumb.isNull());
  EXPECT_EQ(size, QSize(20, 10));
  EXPECT_TRUE(IsBlue(thumb.pixel(5, 5)));
}

// A format of this test only, registered as ".nplt": 4 bytes "NPLT", width
// and height as one byte each; the left half red, the right half blue. The
// file says it holds three images, so a load of all frames would show.
std::atomic<int> gStripeFramesLoaded{0};

class TStripeTestGraphic : public TDibGraphic {
 public:
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TStripeTestGraphic>(); }
  const char* ClassName() const override { return "TStripeTestGraphic"; }
  bool IsValidFormat(TStream& s) override {
    const int64_t at = s.Position();
    char magic[4] = {};
    const bool ok = s.Read(magic, 4) == 4 && std::string(magic, 4) == "NPLT";
    s.SetPosition(at);
    return ok;
  }
  int ImageCount(TStream&) override { return 3; }
  void LoadFrame(TStream& s, int) override {
    uint8_t head[6];
    s.ReadBuffer(head, 6);
    if (std::string(reinterpret_cast<char*>(head), 4) != "NPLT") throw Exception("not a stripe file");
    NewImage(head[4], head[5], ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) SetPixel(x, y, x < Width() / 2 ? 0xFF0000u : 0x0000FFu);
    ++gStripeFramesLoaded;
  }
};

TEST_F(ThumbnailHookTest, TheHookReadsARegisteredFormatThroughItsClassOnly) {
  static std::once_flag once;
  std::call_once(once, [] { RegisterGraphicExtension("NPLT", "test stripes", GraphicClassOf<TStripeTestGraphic>()); });
  InstallThumbnailDecoder();
  WriteBytes(Path("streifen.nplt").toStdString(), std::string("NPLT\x50\x28", 6));  // 80 x 40
  gStripeFramesLoaded = 0;
  QSize size;
  QString error;
  const QImage thumb = makeThumbnail(Path("streifen.nplt"), QSize(40, 40), &size, &error);
  ASSERT_FALSE(thumb.isNull()) << error.toStdString();
  EXPECT_EQ(gStripeFramesLoaded.load(), 1);  // the first image only
  EXPECT_EQ(size, QSize(80, 40));
  EXPECT_EQ(thumb.size(), QSize(40, 20));
  EXPECT_TRUE(IsRed(thumb.pixel(5, 10)));
  EXPECT_TRUE(IsBlue(thumb.pixel(35, 10)));

  // The class's exception for a bad file ends in a null thumbnail.
  WriteBytes(Path("falsch.nplt").toStdString(), "XXXX\x10\x10");
  EXPECT_TRUE(makeThumbnail(Path("falsch.nplt"), QSize(40, 40), &size).isNull());
  setThumbnailDecoderHook({});
  EXPECT_TRUE(makeThumbnail(Path("streifen.nplt"), QSize(40, 40), &size).isNull());  // Qt cannot read it
}

// PCX is read by no Qt plugin, so a PCX thumbnail proves the hook's road
// through the image library; PNG the same wherever its class is registered.
TEST_F(ThumbnailHookTest, TheFileListsThumbnailsOfRegisteredFormatsComeThroughTheHook) {
  InstallThumbnailDecoder();
  int tried = 0;
  for (const char* name : {"bild.pcx", "bild.png"}) {
    SCOPED_TRACE(name);
    if (!FindGraphicClass(name)) continue;
    ++tried;
    std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension(name);
    g->NewImage(40, 20, ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) g->SetPixel(x, y, x < 20 ? 0xFF0000u : 0x0000FFu);
    g->SaveToFile(Path(name).toStdString());
    QSize size;
    QString error;
    const QImage thumb = makeThumbnail(Path(name), QSize(20, 20), &size, &error);
    ASSERT_FALSE(thumb.isNull()) << error.toStdString();
    EXPECT_EQ(size, QSize(40, 20));
    EXPECT_EQ(thumb.size(), QSize(20, 10));
    EXPECT_TRUE(IsRed(thumb.pixel(3, 5)));
    EXPECT_TRUE(IsBlue(thumb.pixel(17, 5)));
  }
  if (tried == 0) GTEST_SKIP() << "neither PCX nor PNG is registered in this build";
}

// A PNG that libpng reads with a warning: an ancillary chunk (tEXt) with a
// wrong checksum after the header of a 40 x 30 picture.
void WriteWarningPng(const QString& Path) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
  }
  bytes.insert(8 + 25, QByteArray("\0\0\0\3tEXta\0b\xDE\xAD\xBE\xEF", 15));
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The box stands for the process-wide hook (the program shows a box there);
// a thumbnail's warnings go to the sink instead, once per photo and text,
// and nowhere without a sink.
TEST_F(ThumbnailHookTest, AThumbnailsWarningsGoToTheSinkNotToTheBox) {
  std::mutex mutex;
  std::vector<std::string> boxes;
  QStringList notes;
  SetPngWarningHook([&](const std::string& m) {
    std::lock_guard lock(mutex);
    boxes.push_back(m);
  });
  int owner = 0;
  SetThumbnailWarningSink(&owner, [&](const QString& note) {
    std::lock_guard lock(mutex);
    notes << note;
  });
  WriteWarningPng(Path("warnung.png"));
  WriteWarningPng(Path("noch eine.png"));
  for (const char* name : {"warnung.png", "warnung.png", "noch eine.png"}) {
    std::thread worker([&] {
      QSize size;
      EXPECT_FALSE(DecodeThumbnailWithImageLibrary(Path(name), QSize(20, 20), size).isNull());
    });
    worker.join();
  }
  ClearThumbnailWarningSink(&owner);
  WriteWarningPng(Path("ohne.png"));
  QSize size;
  EXPECT_FALSE(DecodeThumbnailWithImageLibrary(Path("ohne.png"), QSize(20, 20), size).isNull());
  SetPngWarningHook(nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{});
  ASSERT_EQ(notes.size(), 2) << notes.join('|').toStdString();
  EXPECT_TRUE(notes[0].startsWith("Warnung beim Lesen der Miniaturansicht von \"warnung.png\": "))
      << notes[0].toStdString();
  EXPECT_GT(notes[0].size(), QString("Warnung beim Lesen der Miniaturansicht von \"warnung.png\": ").size());
  EXPECT_TRUE(notes[1].startsWith("Warnung beim Lesen der Miniaturansicht von \"noch eine.png\": "));
}

// Browsing a folder in the thumbnail view: the warning of a PNG's
// thumbnail is a line of the message panel and no box comes up.
class ThumbnailWarningWindowTest : public SandboxHomeTest {
 protected:
  void TearDown() override {
    Window.reset();
    SetPngWarningHook(nullptr);
    setThumbnailDecoderHook({});
  }
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

TEST_F(ThumbnailWarningWindowTest, BrowsingAFolderPutsThumbnailWarningsIntoTheMessagePanel) {
  RegisterImageFormats();
  InstallThumbnailDecoder();
  std::atomic<int> boxes{0};
  SetPngWarningHook([&](const std::string&) { ++boxes; });
  const QString photos = MakeFolder("Fotos");
  WriteWarningPng(photos + "/knick.png");
  MakePhoto((photos + "/heil.jpg").toStdString(), 40, 30);
  WriteIni("[Options]\nViewStyle=3\n");
  Window = OpenWindowOn(photos);
  ThumbnailProvider* thumbnails = Parts(*Window).lvFiles->thumbnails();
  QElapsedTimer waited;
  waited.start();
  while ((thumbnails->state(photos + "/knick.png") != ThumbnailProvider::State::Ready || Window->Messages().isEmpty()) &&
         waited.elapsed() < 10000)
    QTest::qWait(20);
  EXPECT_EQ(thumbnails->state(photos + "/knick.png"), ThumbnailProvider::State::Ready);
  QTest::qWait(100);  // nothing else comes
  EXPECT_EQ(boxes.load(), 0);
  const QStringList messages = Window->Messages();
  ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
  EXPECT_TRUE(messages[0].startsWith("Warnung beim Lesen der Miniaturansicht von \"knick.png\": "))
      << messages[0].toStdString();
}

TEST_F(ThumbnailHookTest, WorkerThreadsDecodeAtTheSameTime) {
  for (int i = 0; i < 4; ++i) MakePhoto((Dir + QStringLiteral("/f%1.jpg").arg(i)).toStdString(), 48 + i, 32);
  std::atomic<int> good{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        QSize size;
        const QImage thumb =
            DecodeThumbnailWithImageLibrary(Dir + QStringLiteral("/f%1.jpg").arg((t + round) % 4), QSize(16, 16), size);
        if (!thumb.isNull() && size.height() == 32 && size.width() == 48 + (t + round) % 4) ++good;
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(good.load(), 40);
}

}  // namespace
