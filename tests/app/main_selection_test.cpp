// The main window as a user meets it: photos picked with the mouse and the
// keyboard in every view style reach the commands and the preview; a photo
// or folder that cannot be read says so without a box in the way.
#include "tests/app/batch_test_support.h"

#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/formats/jpeg_graphic.h"
#include "imaging/qt/image_scroll_box.h"
#include "tests/exif_payload.h"

namespace {

using namespace batch_test;

class MainSelectionTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    Photos = MakeFolder("Fotos");
  }

  void TearDown() override {
    Window.reset();
  }

  fs::path P(const QString& name) const { return fs::path((Photos + "/" + name).toStdString()); }

  TwNorbelPixaLumeMain& Start() {
    Window = OpenWindowOn(Photos);
    return *Window;
  }

  QAbstractItemView* View() const { return Parts(*Window).lvFiles->currentView(); }
  void Click(const QString& name, Qt::KeyboardModifiers mods = {}) {
    const int row = Parts(*Window).lvFiles->rowOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    const QModelIndex index = Parts(*Window).lvFiles->model()->index(row, 0);
    View()->scrollTo(index);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, mods, View()->visualRect(index).center());
    // Apart from the next click by more than a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  }
  void PressCtrl(Qt::Key key) {
    View()->setFocus();
    QTest::keyClick(View(), key, Qt::ControlModifier);
  }
  // Which of names stand upright (turned) now.
  QStringList Turned(const QStringList& names) const {
    QStringList out;
    for (const QString& n : names)
      if (PhotoSize(P(n)) == (Size{30, 40})) out << n;
    return out;
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

TEST_F(MainSelectionTest, ClickedPhotosAreWhatTheCommandAndThePreviewGet) {
  const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
  TwNorbelPixaLumeMain& w = Start();
  const struct {
    QAction* Style;
    const char* Name;
  } styles[] = {{w.LayoutControl().acViewThumbnails, "thumbnails"}, {w.LayoutControl().acViewIcons, "icons"}, {w.LayoutControl().acViewList, "list"},
                {w.LayoutControl().acViewDetails, "details"}};
  TDialogScript script;
  for (const auto& style : styles) {
    SCOPED_TRACE(style.Name);
    for (const QString& n : names) MakePhoto(P(n), 40, 30);
    Parts(w).lvFiles->rebuild();
    style.Style->trigger();
    QCoreApplication::processEvents();

    Click("b.jpg");
    EXPECT_EQ(w.PreviewFileName(), Photos + "/b.jpg");
    Click("d.jpg", Qt::ControlModifier);
    EXPECT_EQ(w.SelectedNames(), (QStringList{"b.jpg", "d.jpg"}));
    EXPECT_EQ(w.PreviewFileName(), Photos + "/b.jpg");  // the first selected
    PressCtrl(Qt::Key_R);
    EXPECT_EQ(Turned(names), (QStringList{"b.jpg", "d.jpg"}));
    EXPECT_EQ(w.Messages(), QStringList{"2 Dateien verarbeitet."});

    Click("a.jpg");
    EXPECT_EQ(w.PreviewFileName(), Photos + "/a.jpg");
    Click("c.jpg", Qt::ShiftModifier);
    EXPECT_EQ(w.SelectedNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    PressCtrl(Qt::Key_L);
    // b turned right and now left again; a and c turned left.
    EXPECT_EQ(Turned(names), (QStringList{"a.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(w.Messages(), QStringList{"3 Dateien verarbeitet."});
    EXPECT_TRUE(script.Requests().empty());
  }
}

TEST_F(MainSelectionTest, AClickOnOneOfThreeSelectedLeavesItAloneAndOpensNoEditor) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) MakePhoto(P(n), 40, 30);
  TwNorbelPixaLumeMain& w = Start();
  w.LayoutControl().acViewThumbnails->trigger();
  QCoreApplication::processEvents();
  Click("a.jpg");
  Click("c.jpg", Qt::ShiftModifier);
  ASSERT_EQ(w.SelectedNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
  Click("b.jpg");
  QTest::qWait(QApplication::doubleClickInterval());
  EXPECT_EQ(w.SelectedNames(), QStringList{"b.jpg"});
  for (QLineEdit* e : View()->viewport()->findChildren<QLineEdit*>()) EXPECT_FALSE(e->isVisible());
  EXPECT_EQ(w.PreviewFileName(), Photos + "/b.jpg");
  // The command now sees the one photo.
  PressCtrl(Qt::Key_R);
  EXPECT_EQ(Turned({"a.jpg", "b.jpg", "c.jpg"}), QStringList{"b.jpg"});
}

TEST_F(MainSelectionTest, APhotoThePreviewCannotReadSaysSoInThePreviewWithoutABox) {
  MakePhoto(P("a.jpg"), 40, 30);
  WriteBytes(P("kaputt.jpg"), "");
  TwNorbelPixaLumeMain& w = Start();
  TDialogScript script({}, mrOk);
  Click("kaputt.jpg");
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_TRUE(w.PreviewFileName().isEmpty());
  const QString reason = w.PreviewMessage();
  EXPECT_TRUE(reason.startsWith("Das Foto kaputt.jpg kann nicht angezeigt werden: ")) << reason.toStdString();
  EXPECT_EQ(w.Messages(), QStringList{reason});
  // Selecting it again, or the list changing around it, adds no second line.
  Click("a.jpg");
  EXPECT_EQ(w.PreviewFileName(), Photos + "/a.jpg");
  EXPECT_TRUE(w.PreviewMessage().isEmpty());
  Click("kaputt.jpg");
  Click("kaputt.jpg", Qt::ControlModifier);
  Click("kaputt.jpg", Qt::ControlModifier);
  EXPECT_EQ(w.Messages().size(), 1 + 1) << "a second failure after a good photo is worth a line";
  EXPECT_TRUE(script.Requests().empty());
}

TEST_F(MainSelectionTest, ALibraryErrorOfACommandNamesThePhotoInGerman) {
  MakePhoto(P("a.jpg"), 40, 30);
  WriteBytes(P("IMG_2005.jpg"), "");
  Start();
  Click("IMG_2005.jpg");
  TDialogScript script({}, mrOk);
  PressCtrl(Qt::Key_R);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Kind, TDialogKind::ErrorBox);
  const QString text = script.Requests()[0].Text;
  EXPECT_TRUE(text.startsWith("Das Foto IMG_2005.jpg kann nicht gedreht werden: ")) << text.toStdString();
  // The library's own words follow, as they are.
  EXPECT_GT(text.size(), QString("Das Foto IMG_2005.jpg kann nicht gedreht werden: ").size());
}

// Takes away the root's right to read any folder, for as long as it lives, so
// that a folder without read permission is unreadable for this process too.
class WithoutReadOverride {
 public:
  WithoutReadOverride() {
    if (::geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, FSaved) != 0) return;
    __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    FDropped = ::syscall(SYS_capset, &header, lowered) == 0;
  }
  ~WithoutReadOverride() {
    if (!FDropped) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, FSaved);
  }
  bool Works() const { return ::geteuid() != 0 || FDropped; }

 private:
  __user_cap_data_struct FSaved[2] = {};
  bool FDropped = false;
};

TEST_F(MainSelectionTest, AFolderThatCannotBeReadSaysSo) {
  const QString closed = Home + "/Verschlossen";
  ASSERT_TRUE(QDir().mkpath(closed));
  MakePhoto(fs::path((closed + "/a.jpg").toStdString()), 40, 30);
  ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
  TwNorbelPixaLumeMain& w = Start();
  {
    WithoutReadOverride noOverride;
    if (!noOverride.Works()) GTEST_SKIP() << "this process reads every folder";
    TDialogScript script;
    Parts(w).tvFolders->browseTo(closed);
    QCoreApplication::processEvents();
    if (Parts(w).lvFiles->folder() != closed) Parts(w).lvFiles->browseTo(closed);
    EXPECT_EQ(Parts(w).lvFiles->count(), 0);
    const QString text = "Auf das Verzeichnis " + closed + " kann nicht zugegriffen werden.";
    EXPECT_EQ(w.Messages(), QStringList{text});
    EXPECT_EQ(w.StatusText(), text);
    EXPECT_TRUE(script.Requests().empty());
  }
  ::chmod(QFile::encodeName(closed).constData(), 0755);
}

// The tiles of turned photos show the turned picture as soon as it is made,
// under either thumbnail store, and the other tiles of the folder keep theirs.
TEST_F(MainSelectionTest, TurnedPhotosShowTurnedThumbnailsAtOnceAndTheOthersStay) {
  TwNorbelPixaLumeMain& w = Start();
  ThumbnailProvider* thumbs = Parts(w).lvFiles->thumbnails();
  auto isRed = [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; };
  auto isBlue = [](QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; };
  auto path = [&](const char* n) { return Parts(w).lvFiles->folder() + "/" + n; };
  // Wide with red on the left, or (turned right) tall with red on top.
  auto shows = [&](const char* n, bool turned) {
    const QImage t = thumbs->thumbnail(path(n));
    if (t.isNull()) return false;
    if (!turned) return t.width() > t.height() && isRed(t.pixel(2, t.height() / 2)) &&
                        isBlue(t.pixel(t.width() - 3, t.height() / 2));
    return t.height() > t.width() && isRed(t.pixel(t.width() / 2, 2)) &&
           isBlue(t.pixel(t.width() / 2, t.height() - 3));
  };
  const struct {
    bool FolderCache;  // "Miniaturansichten verzeichnisweise speichern"
    const char* Folder;
  } cases[] = {{false, "gemeinsam"}, {true, "verzeichnisweise"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    const QString folder = MakeFolder(QString("Fotos/") + c.Folder);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
      MakePhoto(fs::path((folder + "/" + n).toStdString()), 40, 20);
    Parts(w).cbCacheThumbs->setChecked(c.FolderCache);
    ASSERT_TRUE(Parts(w).tvFolders->browseTo(folder));
    w.LayoutControl().acViewThumbnails->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shows("a.jpg", false) && shows("b.jpg", false) && shows("c.jpg", false); }, 5000));

    Click("a.jpg");
    Click("b.jpg", Qt::ControlModifier);
    ASSERT_EQ(w.SelectedNames(), (QStringList{"a.jpg", "b.jpg"}));
    PressCtrl(Qt::Key_R);
    for (const char* n : {"a.jpg", "b.jpg"})
      ASSERT_EQ(PhotoSize(P(QString(c.Folder) + "/" + n)), (Size{20, 40}));
    EXPECT_TRUE(shows("c.jpg", false)) << "the photo left alone keeps its thumbnail";
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("a.jpg", true) && shows("b.jpg", true); }, 10000));
    // Nor does the folder's watcher bring the old picture back.
    QTest::qWait(600);
    EXPECT_TRUE(shows("a.jpg", true) && shows("b.jpg", true));
    EXPECT_TRUE(shows("c.jpg", false));
    // And the tiles paint it: the coloured area of each is tall, red above blue.
    const QImage screen = View()->viewport()->grab().toImage();
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
      const QRect tile = View()->visualRect(Parts(w).lvFiles->model()->index(Parts(w).lvFiles->rowOf(n), 0));
      QRect red, blue;
      for (int y = tile.top(); y <= tile.bottom(); ++y)
        for (int x = tile.left(); x <= tile.right(); ++x) {
          const QRgb px = screen.pixel(x * screen.width() / View()->viewport()->width(),
                                       y * screen.height() / View()->viewport()->height());
          if (isRed(px)) red |= QRect(x, y, 1, 1);
          if (isBlue(px)) blue |= QRect(x, y, 1, 1);
        }
      SCOPED_TRACE(n);
      ASSERT_FALSE(red.isEmpty() || blue.isEmpty());
      if (QString(n) == "c.jpg")
        EXPECT_LT(red.right(), blue.left());
      else
        EXPECT_LT(red.bottom(), blue.top());
    }
  }
}

// A 12-megapixel photo picked in the list is decoded at the size the preview
// shows it, in device pixels and upright (Exif orientation 6), not in full:
// the work follows the preview's size, not the photo's. A larger preview
// decodes it again, finer.
TEST_F(MainSelectionTest, ThePreviewDecodesALargeJpegAtTheSizeItShows) {
  const int W = 4000, H = 3000;  // stored; upright 3000 x 4000
  {
    TJpegGraphic g;
    g.NewImage(W, H, ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < H; ++y) std::memset(g.ScanLine(y), (y * 7) & 0xFF, size_t(W) * 3);
    npl_test::ExifFields fields;
    fields.orientation = 6;
    g.Markers.push_back({0xE1, npl_test::MakeExif(fields)});
    g.SaveToFile(P("gross.jpg").string());
  }
  MakePhoto(P("a.jpg"), 40, 30);
  TwNorbelPixaLumeMain& w = Start();
  // The share of the upright photo that the preview's view shows at once.
  auto viewShare = [&] {
    const qreal dpr = Parts(w).imPreview->devicePixelRatioF();
    const QSize view = Parts(w).imPreview->maximumViewportSize();
    return std::min({view.width() * dpr / 3000, view.height() * dpr / 4000, 1.0});
  };
  auto coversView = [&] {
    const TDibGraphic* g = Parts(w).imPreview->Graphic();
    const double s = viewShare();
    return g && g->Width() >= int(3000 * s) && g->Height() >= int(4000 * s);
  };
  auto expectShownSharpAndReduced = [&](double maxShare) {
    const TDibGraphic* g = Parts(w).imPreview->Graphic();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(w.PreviewFileName(), Photos + "/gross.jpg");
    EXPECT_TRUE(w.PreviewMessage().isEmpty()) << w.PreviewMessage().toStdString();
    const QSize view = Parts(w).imPreview->maximumViewportSize();
    const qreal dpr = Parts(w).imPreview->devicePixelRatioF();
    const double s = viewShare();
    SCOPED_TRACE(QStringLiteral("view %1x%2 at %3, decoded %4x%5")
                     .arg(view.width()).arg(view.height()).arg(dpr).arg(g->Width()).arg(g->Height())
                     .toStdString());
    EXPECT_GE(g->Width(), int(3000 * s));
    EXPECT_GE(g->Height(), int(4000 * s));
    EXPECT_LT(g->Width(), g->Height());
    EXPECT_LE(double(g->Width()) * g->Height(), maxShare * W * H);
  };
  Click("gross.jpg");
  // The small preview of the first layout: an eighth of each side.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.PreviewFileName() == Photos + "/gross.jpg" && coversView(); }, 10000));
  expectShownSharpAndReduced(1.0 / 64);
  const int small = Parts(w).imPreview->Graphic()->Width();
  w.resize(1400, 1100);
  QTest::keyClick(View(), Qt::Key_F2, Qt::ControlModifier);
  ASSERT_EQ(Parts(w).imPreview->parentWidget(), Parts(w).spRight);
  // The larger view is laid out and the photo decoded again, finer, from the
  // event loop: later on a busy machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return coversView() && Parts(w).imPreview->Graphic()->Width() > small; }, 10000));
  expectShownSharpAndReduced(1.0 / 4);
  EXPECT_GT(Parts(w).imPreview->Graphic()->Width(), small);
  // Another photo and back: the reduced picture never stands for another file.
  QTest::keyClick(View(), Qt::Key_Home);
  EXPECT_EQ(w.PreviewFileName(), Photos + "/a.jpg");
  EXPECT_EQ(Parts(w).imPreview->Graphic()->Width(), 40);
}

}  // namespace
