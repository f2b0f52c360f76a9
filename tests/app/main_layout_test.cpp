/*
 * Checks the settings panel's arrangement functions without a window first: each takes the design
 * rectangles, the width that picks the arrangement, the client width that sizes the fields and an
 * optional line height, and returns the moved rectangles. The window tests then cover view-menu
 * checks, the three preview layouts, the dock panels and toolbars, the folder choosers, the German
 * dialog texts and menu letters. Many of them write an ini file before Start and then Stop and
 * Start again, so that what the window stores on close is read back by the next window.
 */
#include "app/core/settings_panel_layout.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/settings_panel_model.h"
#include "components/dialog_seam.h"
#include "components/file_dialogs.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "components/multi_row_tab_bar.h"
#include "components/translator.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QUrl>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// --- page arrangements, without a window -------------------------------------
// The controls at their design places and sizes; with line 16 every top the
// functions give is the design's own number.

namespace {

// The settings panel's controls at their design places; in the narrow arrangement the folder field
// comes back at the second rectangle, (16, 36) and 137 wide.
TResizePageLayout DesignResizePage() {
  return {QRect(0, 18, 113, 17), QRect(16, 36, 137, 21), QRect(0, 62, 150, 17),
          QRect(0, 84, 40, 13),  QRect(44, 80, 49, 21),  QRect(96, 84, 10, 13)};
}

TRenamePageLayout DesignRenamePage() {
  return {QRect(4, 0, 80, 13),  QRect(4, 16, 153, 21), QRect(4, 40, 150, 13), QRect(4, 56, 50, 21),
          QRect(4, 80, 140, 13), QRect(4, 96, 50, 21),  QRect(3, 124, 150, 40)};
}

TCameraPageLayout DesignCameraPage() {
  return {QRect(4, 20, 153, 21), QRect(4, 48, 73, 17), QRect(4, 64, 93, 17), QRect(4, 80, 200, 17)};
}

}  // namespace

// V is the top of the factor row. At 201 the folder moves beside the radio button: x 113 is the
// radio button's design width, the top is 18 - 4 = 14, the width is 201 - 113 - 2 = 86, and the
// rows below move up 28, from 84 to 56.
TEST(SettingsPanelLayout, ResizePageAroundWidth200) {
  struct Case {
    int Width;
    QPoint Folder;
    int FolderWidth;
    int V;
  };
  // 200 and less: the folder under "Kopie erstellen in:"; 201: beside it, 4 above.
  for (const Case& c : {Case{150, {16, 36}, 150 - 16 - 2, 84}, Case{200, {16, 36}, 200 - 16 - 2, 84},
                        Case{201, {113, 14}, 201 - 113 - 2, 56}, Case{700, {113, 14}, 700 - 113 - 2, 56}}) {
    const TResizePageLayout r = ArrangeResizePage(c.Width, c.Width, DesignResizePage());
    EXPECT_EQ(r.edFolder, QRect(c.Folder, QSize(c.FolderWidth, 21))) << c.Width;
    EXPECT_EQ(r.rbRename, QRect(0, c.V - 22, 150, 17)) << c.Width;
    EXPECT_EQ(r.txFactor, QRect(0, c.V, 40, 13)) << c.Width;
    EXPECT_EQ(r.edPercent, QRect(44, c.V - 4, 49, 21)) << c.Width;
    EXPECT_EQ(r.txPercent, QRect(96, c.V, 10, 13)) << c.Width;
    EXPECT_EQ(r.rbCopy, DesignResizePage().rbCopy);
  }
  // The folder's width comes from the client width, the switch from the width.
  EXPECT_EQ(ArrangeResizePage(201, 190, DesignResizePage()).edFolder.width(), 190 - 113 - 2);
  // The field follows the radio button's real width and top.
  TResizePageLayout wide = DesignResizePage();
  wide.rbCopy = QRect(0, 27, 140, 22);
  // The field sits at the radio button's right edge, x 140. The 4-pixel lift at line height 16
  // becomes 6 at line height 24, so the top is 27 - 6 = 21.
  EXPECT_EQ(ArrangeResizePage(400, 400, wide, 24).edFolder.topLeft(), QPoint(140, 27 - 6));
}

// At 191 the move button follows the copy button: 4 + 73 + 8 = 85. At 401 the check box follows
// the move button: 85 + 93 + 8 = 186. The path field is always the width minus 8.
TEST(SettingsPanelLayout, CameraPageAround190And400) {
  struct Case {
    int Width;
    QPoint Move, Leave;
  };
  const Case cases[] = {
      {190, {4, 64}, {4, 80}},          // stacked
      {191, {85, 48}, {4, 64}},         // both radio buttons in a row, the check box under them
      {400, {85, 48}, {4, 64}},
      {401, {85, 48}, {85 + 93 + 8, 48}},  // all three in one row
  };
  for (const Case& c : cases) {
    const TCameraPageLayout r = ArrangeCameraPage(c.Width, c.Width, DesignCameraPage());
    EXPECT_EQ(r.rbMoveFromCamera, QRect(c.Move, QSize(93, 17))) << c.Width;
    EXPECT_EQ(r.cbLeaveLastFoto, QRect(c.Leave, QSize(200, 17))) << c.Width;
    EXPECT_EQ(r.rbCopyFromCamera, DesignCameraPage().rbCopyFromCamera) << c.Width;
    EXPECT_EQ(r.edCameraPath, QRect(4, 20, c.Width - 8, 21)) << c.Width;
  }
}

// At 321 the zeros field moves beside the mask: 4 + 153 + 8 = 165. At 481 the start number follows
// it: 165 + 150 + 8 = 323. The legend rises from 124 to 80 to 40 and is always the width minus 6.
TEST(SettingsPanelLayout, RenamePageAround320And480) {
  struct Case {
    int Width;
    QPoint TxZeros, EdZeros, TxStartAt, EdStartAt;
    int LegendTop;
  };
  const Case cases[] = {
      {320, {4, 40}, {4, 56}, {4, 80}, {4, 96}, 124},
      {321, {165, 0}, {165, 16}, {4, 40}, {4, 56}, 80},
      {480, {165, 0}, {165, 16}, {4, 40}, {4, 56}, 80},
      {481, {165, 0}, {165, 16}, {165 + 150 + 8, 0}, {165 + 150 + 8, 16}, 40},
  };
  for (const Case& c : cases) {
    const TRenamePageLayout r = ArrangeRenamePage(c.Width, c.Width, DesignRenamePage());
    EXPECT_EQ(r.txZeros, QRect(c.TxZeros, QSize(150, 13))) << c.Width;
    EXPECT_EQ(r.edZeros, QRect(c.EdZeros, QSize(50, 21))) << c.Width;
    EXPECT_EQ(r.txStartAt, QRect(c.TxStartAt, QSize(140, 13))) << c.Width;
    EXPECT_EQ(r.edStartAt, QRect(c.EdStartAt, QSize(50, 21))) << c.Width;
    EXPECT_EQ(r.txLegende, QRect(3, c.LegendTop, c.Width - 6, 40)) << c.Width;
    EXPECT_EQ(r.edMask, DesignRenamePage().edMask);
  }
  // Rows scale with the line height; places beside others keep their tops.
  const TRenamePageLayout scaled = ArrangeRenamePage(400, 400, DesignRenamePage(), 24);
  EXPECT_EQ(scaled.txStartAt.topLeft(), QPoint(4, 60));
  EXPECT_EQ(scaled.txLegende.top(), 120);
  // The order page's field keeps its place and takes the width minus 8: 300 - 8 = 292.
  EXPECT_EQ(ArrangeOrderPage(300, QRect(4, 20, 153, 21)), QRect(4, 20, 292, 21));
}

// --- the window ------------------------------------------------------------------

namespace {

class MainLayoutTest : public SandboxHomeTest {
 protected:
  // The two 40 x 30 PNGs, one red and one blue, are a folder's worth of images for the preview and
  // selection tests.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    Photos = MakeFolder("Fotos");
    MakePhoto(Photos + "/a.png", Qt::red);
    MakePhoto(Photos + "/b.png", Qt::blue);
  }

  void TearDown() override {
    // The chooser hook is cleared so that later tests meet the real dialog again.
    TSettingsPanelModel::SetFolderChooserHook({});
    Window.reset();
  }

  static void MakePhoto(const QString& path, Qt::GlobalColor color) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG"));
  }

  // With show false the window is built but never shown, for checks that need no geometry. When
  // shown, events are processed twice so that work queued during the first pass also runs before
  // the test looks.
  TwNorbelPixaLumeMain& Start(bool show = true) {
    Window = std::make_unique<TwNorbelPixaLumeMain>();
    if (show) {
      Window->show();
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    }
    return *Window;
  }
  // The window is closed before it is destroyed, so its close path runs; the restart tests depend
  // on that to store what the next Start reads.
  void Stop() {
    if (!Window) return;
    Window->close();
    Window.reset();
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

// The settings panel set to a height of the user's.
void resizeDocksForTest(TwNorbelPixaLumeMain& w, int height) {
  // resizeDocks sets the settings panel's height the way a user's drag would, and the events are
  // processed so the new height takes effect at once.
  w.resizeDocks({Parts(w).dpSettings}, {height}, Qt::Vertical);
  QCoreApplication::processEvents();
}

// The names of the checked actions among these, in this order.
QStringList Checked(std::initializer_list<QAction*> actions) {
  QStringList names;
  // The order of the result follows the list passed in, so comparisons can use a fixed
  // QStringList.
  for (QAction* a : actions)
    if (a->isChecked()) names << a->objectName();
  return names;
}

}  // namespace

// The menu's checks are read only after tbViewPopup, since the checks are set as the menu opens.
// List is triggered twice so that choosing the same style again is also covered.
TEST_F(MainLayoutTest, ViewMenuChecksFollowViewStyleAndLayout) {
  TwNorbelPixaLumeMain& w = Start(false);
  auto styles = [&w] { return Checked({w.LayoutControl().acViewIcons, w.LayoutControl().acViewList, w.LayoutControl().acViewDetails, w.LayoutControl().acViewThumbnails}); };
  auto layouts = [&w] {
    return Checked({w.LayoutControl().acViewLayoutSmallPreview, w.LayoutControl().acViewLayoutLargePreview, w.LayoutControl().acViewLayoutNoPreview});
  };
  struct Row {
    QAction* Action;
    ShellViewStyle Style;
  };
  for (const Row& r : {Row{w.LayoutControl().acViewThumbnails, ShellViewStyle::Thumbnails}, Row{w.LayoutControl().acViewIcons, ShellViewStyle::Icons},
                       Row{w.LayoutControl().acViewList, ShellViewStyle::List}, Row{w.LayoutControl().acViewDetails, ShellViewStyle::Details},
                       Row{w.LayoutControl().acViewList, ShellViewStyle::List}}) {
    r.Action->trigger();
    w.LayoutControl().tbViewPopup();
    EXPECT_EQ(Parts(w).lvFiles->viewStyle(), r.Style);
    EXPECT_EQ(styles(), QStringList({r.Action->objectName()}));
    // Details in thumbnails is enabled only in the thumbnail style.
    EXPECT_EQ(w.LayoutControl().acViewDetailsInThumbnail->isEnabled(), r.Style == ShellViewStyle::Thumbnails) << r.Action->objectName().toStdString();
  }
  // Small icons has no action: the menu keeps the checks it had.
  Parts(w).lvFiles->setViewStyle(ShellViewStyle::SmallIcons);
  w.LayoutControl().tbViewPopup();
  EXPECT_EQ(styles(), QStringList({"acViewList"}));
  EXPECT_FALSE(w.LayoutControl().acViewDetailsInThumbnail->isEnabled());

  struct LayoutRow {
    QAction* Action;
    TLayoutMode Layout;
  };
  for (const LayoutRow& r : {LayoutRow{w.LayoutControl().acViewLayoutNoPreview, TLayoutMode::NoPreview},
                             LayoutRow{w.LayoutControl().acViewLayoutLargePreview, TLayoutMode::LargePreview},
                             LayoutRow{w.LayoutControl().acViewLayoutSmallPreview, TLayoutMode::SmallPreview},
                             LayoutRow{w.LayoutControl().acViewLayoutLargePreview, TLayoutMode::LargePreview}}) {
    r.Action->trigger();
    w.LayoutControl().tbViewPopup();
    EXPECT_EQ(w.LayoutControl().Layout(), r.Layout);
    EXPECT_EQ(layouts(), QStringList({r.Action->objectName()}));
  }
  // A layout number that matches no action is stored as it is, while the menu keeps the Large
  // preview check it had.
  w.LayoutControl().SetLayout(TLayoutMode(7));
  w.LayoutControl().tbViewPopup();
  EXPECT_EQ(w.LayoutControl().Layout(), TLayoutMode(7));
  EXPECT_EQ(layouts(), QStringList({"acViewLayoutLargePreview"}));
}

TEST_F(MainLayoutTest, LayoutsMoveThePreviewAndTheList) {
  TwNorbelPixaLumeMain& w = Start();
  QWidget* preview = w.PreviewWidget();
  w.LayoutControl().acViewLayoutLargePreview->trigger();
  // In the large layout the list and the preview swap places: the list goes into the preview's
  // splitter and the preview into the right one.
  EXPECT_EQ(Parts(w).lvFiles->parentWidget(), Parts(w).spPreview);
  EXPECT_EQ(preview->parentWidget(), Parts(w).spRight);
  EXPECT_TRUE(Parts(w).spPreview->isVisible());
  w.LayoutControl().acViewLayoutNoPreview->trigger();
  EXPECT_EQ(Parts(w).lvFiles->parentWidget(), Parts(w).spRight);
  EXPECT_EQ(preview->parentWidget(), Parts(w).spPreview);
  EXPECT_TRUE(Parts(w).spPreview->isHidden());
  w.LayoutControl().acViewLayoutSmallPreview->trigger();
  EXPECT_EQ(preview->parentWidget(), Parts(w).spPreview);
  EXPECT_TRUE(Parts(w).spPreview->isVisible());
  // Another number moves nothing.
  w.LayoutControl().SetLayout(TLayoutMode::LargePreview);
  // Number 5 is stored, but the widgets stay where the large layout put them.
  w.LayoutControl().SetLayout(TLayoutMode(5));
  EXPECT_EQ(Parts(w).lvFiles->parentWidget(), Parts(w).spPreview);
  EXPECT_EQ(w.LayoutControl().Layout(), TLayoutMode(5));
}

// An unknown number read at start leaves the design arrangement and checks no layout action at
// all, whereas at run time an unknown number keeps the previous check.
TEST_F(MainLayoutTest, AStoredUnknownLayoutKeepsTheDesignAndChecksNothing) {
  WriteIni("[Options]\nLayout=5\n");
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_EQ(w.PreviewWidget()->parentWidget(), Parts(w).spPreview);
  EXPECT_EQ(Parts(w).lvFiles->parentWidget(), Parts(w).spRight);
  EXPECT_TRUE(Parts(w).spPreview->isVisible());
  w.LayoutControl().tbViewPopup();
  EXPECT_TRUE(Checked({w.LayoutControl().acViewLayoutSmallPreview, w.LayoutControl().acViewLayoutLargePreview, w.LayoutControl().acViewLayoutNoPreview}).isEmpty());
}

TEST_F(MainLayoutTest, LeavingLayoutTwoRefreshesThePreviewOnceAndZeroToOneDoesNot) {
  WriteIni("[Options]\nLayout=2\nPath=" + Photos.toUtf8() + "\n");
  TwNorbelPixaLumeMain& w = Start();
  QSignalSpy loads(w.PreviewWidget(), SIGNAL(graphicChanged()));
  // Without a graphicChanged signal the spy is invalid and load counts mean nothing, so the test
  // skips.
  if (!loads.isValid()) GTEST_SKIP() << "this build's preview reports no loads";
  Parts(w).lvFiles->selectPaths({Photos + "/a.png"});
  QCoreApplication::processEvents();
  ASSERT_EQ(Parts(w).lvFiles->firstSelectedPath(), Photos + "/a.png");
  // In the stored layout 2 the selection loads nothing into the preview.
  EXPECT_EQ(loads.count(), 0);

  w.LayoutControl().SetLayout(TLayoutMode::SmallPreview);
  EXPECT_EQ(loads.count(), 1);
  EXPECT_EQ(w.PreviewFileName(), Photos + "/a.png");

  // A selection the preview did not follow stays unloaded by 0 -> 1 and 1 -> 0.
  {
    // The blocker stops the list's signals while b.png is selected, so the preview never learns of
    // it; switching between the two preview layouts must not load it either.
    const QSignalBlocker quiet(Parts(w).lvFiles);
    Parts(w).lvFiles->selectPaths({Photos + "/b.png"});
  }
  w.LayoutControl().SetLayout(TLayoutMode::LargePreview);
  w.LayoutControl().SetLayout(TLayoutMode::SmallPreview);
  EXPECT_EQ(loads.count(), 1);
  EXPECT_EQ(w.PreviewFileName(), Photos + "/a.png");
}

TEST_F(MainLayoutTest, TheCopyFolderIsEnabledExactlyForACopy) {
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).pcSettings->setCurrentWidget(Parts(w).tsResize);
  QCoreApplication::processEvents();
  ASSERT_TRUE(Parts(w).rbCopy->isChecked());
  EXPECT_TRUE(Parts(w).edFolder->isEnabled());
  struct Step {
    QRadioButton* Click;
    bool Enabled;
  };
  for (const Step& s : {Step{Parts(w).rbRename, false}, Step{Parts(w).rbCopy, true}, Step{Parts(w).rbOriginal, false}, Step{Parts(w).rbCopy, true}}) {
    // The click lands 6 pixels in from the left at half height, on the button's indicator, and
    // each click must check its button.
    QTest::mouseClick(s.Click, Qt::LeftButton, {}, QPoint(6, s.Click->height() / 2));
    ASSERT_TRUE(s.Click->isChecked()) << s.Click->objectName().toStdString();
    EXPECT_EQ(Parts(w).edFolder->isEnabled(), s.Enabled) << s.Click->objectName().toStdString();
  }
  // Loading the mode applies the same rule.
  Stop();
  // The stored mode is applied with the same enable rule as a click: rename mode leaves the folder
  // field off.
  WriteIni("[Options]\nChangeOriginal=2\n");
  TwNorbelPixaLumeMain& again = Start(false);
  EXPECT_TRUE(Parts(again).rbRename->isChecked());
  EXPECT_FALSE(Parts(again).edFolder->isEnabled());
}

TEST_F(MainLayoutTest, ThumbnailCaptionsHideExactlyWithDetails) {
  WriteIni("[Options]\nViewStyle=2\nThumbDetails=1\n");
  TwNorbelPixaLumeMain& w = Start(false);
  auto hidden = [&w] { return Parts(w).lvFiles->thumbnailOptions().hideCaptions; };
  // With these stored values the captions start out shown; they hide only once the thumbnail
  // action is triggered.
  EXPECT_FALSE(hidden());
  w.LayoutControl().acViewThumbnails->trigger();
  EXPECT_TRUE(hidden());
  w.LayoutControl().acViewDetails->trigger();
  EXPECT_FALSE(hidden());
  w.LayoutControl().acViewThumbnails->trigger();
  EXPECT_TRUE(hidden());
  // Each other style shows the captions, and going back to thumbnails hides them again.
  for (QAction* a : {w.LayoutControl().acViewIcons, w.LayoutControl().acViewList}) {
    a->trigger();
    EXPECT_FALSE(hidden()) << a->objectName().toStdString();
    w.LayoutControl().acViewThumbnails->trigger();
  }
  // Details in the tiles switched off shows the captions, on hides them again.
  w.LayoutControl().tbViewPopup();
  ASSERT_TRUE(w.LayoutControl().acViewDetailsInThumbnail->isEnabled());
  EXPECT_TRUE(w.LayoutControl().acViewDetailsInThumbnail->isChecked());
  w.LayoutControl().acViewDetailsInThumbnail->trigger();
  EXPECT_FALSE(Parts(w).lvFiles->thumbnailOptions().details);
  EXPECT_FALSE(hidden());
  w.LayoutControl().acViewDetailsInThumbnail->trigger();
  EXPECT_TRUE(hidden());
}

TEST_F(MainLayoutTest, FolderChoosersStartAtTheFieldAndACancelKeepsIt) {
  TwNorbelPixaLumeMain& w = Start();
  QStringList started;
  bool confirm = false;
  QString answer;
  // The hook stands in for the dialog. It gets the field's text through folder, may replace it,
  // and returns whether the choice was accepted; false leaves the field as it was.
  TSettingsPanelModel::SetFolderChooserHook([&](QWidget* parent, QString& folder) {
    EXPECT_EQ(parent, &w);
    started << folder;
    if (confirm) folder = answer;
    return confirm;
  });
  struct Field {
    TMFButtonEdit* Edit;
    std::function<void()> Open;
  };
  const Field fields[] = {
      {Parts(w).edFolder, [&] { w.LayoutControl().acSelectDestinationFolder->trigger(); }},
      {Parts(w).edFolder, [&] { QTest::mouseClick(Parts(w).edFolder->Button(), Qt::LeftButton); }},
      {Parts(w).edCameraPath, [&] { w.LayoutControl().acSelectCameraPath->trigger(); }},
      {Parts(w).edCameraPath, [&] { QTest::mouseClick(Parts(w).edCameraPath->Button(), Qt::LeftButton); }},
      {Parts(w).edOrderFolder, [&] { QTest::mouseClick(Parts(w).edOrderFolder->Button(), Qt::LeftButton); }},
  };
  for (const Field& f : fields) {
    // The page holding the field is shown first, so that a button click reaches a visible widget.
    for (QWidget* page : {Parts(w).tsResize, Parts(w).tsCamera, Parts(w).tsOrder})
      if (f.Edit->parentWidget() == page) Parts(w).pcSettings->setCurrentWidget(page);
    QCoreApplication::processEvents();
    const QString name = f.Edit->objectName();
    f.Edit->setText(Home + "/Pictures");
    started.clear();
    confirm = false;
    f.Open();
    EXPECT_EQ(started, QStringList({Home + "/Pictures"})) << name.toStdString();
    EXPECT_EQ(f.Edit->text(), Home + "/Pictures") << name.toStdString();
    confirm = true;
    answer = Photos;
    f.Open();
    EXPECT_EQ(f.Edit->text(), Photos) << name.toStdString();
  }
}

TEST_F(MainLayoutTest, TheChooserIsQtsOwnDialogWithPlacesAtTheFieldsFolder) {
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edCameraPath->setText(Photos);
  // Only Photos exists on this path; the expectation below asks the dialog to open there.
  Parts(w).edOrderFolder->setText(Photos + "/gibtsnicht/tiefer");  // a stale folder opens at what is left of it
  bool seen = false;
  auto answer = [&](bool accept, const QString& choose) {
    // A zero timer fires inside the dialog's own event loop and finds the visible QFileDialog
    // among the top-level widgets; the lambda copies accept and choose because answer returns
    // before it runs.
    QTimer::singleShot(0, [&, accept, choose] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
          seen = true;
          EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
          EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
          EXPECT_EQ(dialog->directory().absolutePath(), Photos);
          EXPECT_TRUE(dialog->sidebarUrls().contains(QUrl::fromLocalFile(Home)));
          EXPECT_TRUE(dialog->sidebarUrls().contains(QUrl::fromLocalFile(Photos)));  // the camera folder
          if (accept) {
            dialog->selectFile(choose);
            static_cast<QDialog*>(dialog)->accept();
          } else {
            dialog->reject();
          }
        }
    });
  };
  // A reject has to leave the stale text in the field.
  answer(false, {});
  QTest::mouseClick(Parts(w).edOrderFolder->Button(), Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(Parts(w).edOrderFolder->text(), Photos + "/gibtsnicht/tiefer");
  seen = false;
  QDir(Photos).mkdir("Auswahl");
  answer(true, Photos + "/Auswahl");
  QTest::mouseClick(Parts(w).edOrderFolder->Button(), Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(Parts(w).edOrderFolder->text(), Photos + "/Auswahl");
}

TEST_F(MainLayoutTest, TogglesAndTheirChecksFollowWhatIsShown) {
  TwNorbelPixaLumeMain& w = Start();
  struct Row {
    QAction* Action;
    QWidget* Bar;
  };
  // Each toggle is paired with the toolbar or dock it shows and hides.
  const Row rows[] = {{w.LayoutControl().acViewToolbar, Parts(w).tbActions},   {w.LayoutControl().acViewNavigation, Parts(w).tbNavigate},
                      {w.LayoutControl().acViewOrderBar, Parts(w).tbOrderFiles}, {w.LayoutControl().acMessages, Parts(w).dpMessages},
                      {w.LayoutControl().acViewEditor, Parts(w).dpCatalogue},   {w.LayoutControl().acViewSettings, Parts(w).dpSettings},
                      {w.LayoutControl().acViewFolderDescription, Parts(w).tbFolder}};
  // The toolbar list's popup sets the checks from what is shown before the first comparison.
  w.LayoutControl().tiViewToolbarsPopup();
  for (const Row& r : rows) {
    const std::string name = r.Action->objectName().toStdString();
    EXPECT_EQ(r.Action->isChecked(), !r.Bar->isHidden()) << name;
    const bool before = !r.Bar->isHidden();
    // Triggering twice brings each bar back to where it started, so the rows do not affect one
    // another.
    r.Action->trigger();
    EXPECT_EQ(!r.Bar->isHidden(), !before) << name;
    EXPECT_EQ(r.Action->isChecked(), !before) << name;
    r.Action->trigger();
    EXPECT_EQ(!r.Bar->isHidden(), before) << name;
    EXPECT_EQ(r.Action->isChecked(), before) << name;
  }
  // Hidden some other way: the toolbar list shows it when it opens, the
  // settings check is left to its own toggle and close button.
  Parts(w).tbNavigate->hide();
  Parts(w).tbFolder->show();
  Parts(w).dpSettings->hide();
  w.LayoutControl().tiViewToolbarsPopup();
  EXPECT_FALSE(w.LayoutControl().acViewNavigation->isChecked());
  EXPECT_TRUE(w.LayoutControl().acViewFolderDescription->isChecked());
  EXPECT_TRUE(w.LayoutControl().acViewSettings->isChecked());
  // The settings check was still on; this trigger shows the hidden panel again and leaves the
  // check on.
  w.LayoutControl().acViewSettings->trigger();
  EXPECT_FALSE(Parts(w).dpSettings->isHidden());
  EXPECT_TRUE(w.LayoutControl().acViewSettings->isChecked());
  // The panel's own close button.
  Parts(w).dpSettings->close();
  EXPECT_TRUE(Parts(w).dpSettings->isHidden());
  EXPECT_FALSE(w.LayoutControl().acViewSettings->isChecked());
  Parts(w).dpMessages->close();
  EXPECT_FALSE(w.LayoutControl().acMessages->isChecked());
  // The toolbars' own pop-up menu sets the checks as it opens.
  Parts(w).tbActions->hide();
  // The menu is deleted by the unique_ptr; creating it alone must have set the check to hidden.
  std::unique_ptr<QMenu> popup(w.createPopupMenu());
  EXPECT_FALSE(w.LayoutControl().acViewToolbar->isChecked());
  EXPECT_TRUE(popup->actions().contains(w.LayoutControl().acViewToolbar));
}

TEST_F(MainLayoutTest, ThePanelStartsUnderTheToolbarsAndIs168WideAtASide) {
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_EQ(w.dockWidgetArea(Parts(w).dpSettings), Qt::TopDockWidgetArea);
  EXPECT_FALSE(Parts(w).dpSettings->isFloating());
  // At the top area the panel spans the whole window width, below both toolbars.
  EXPECT_EQ(Parts(w).dpSettings->width(), w.width());
  EXPECT_GE(Parts(w).dpSettings->y(), Parts(w).tbNavigate->geometry().bottom());
  EXPECT_GE(Parts(w).dpSettings->y(), Parts(w).tbActions->geometry().bottom());
  // Wide: the copy folder beside its radio button.
  EXPECT_EQ(Parts(w).edFolder->x(), Parts(w).rbCopy->x() + Parts(w).rbCopy->width());
  // Not taller than its pages need: the central part keeps most of the window.
  EXPECT_LT(Parts(w).dpSettings->height(), w.height() / 3);

  // Moving the panel to the left side makes it kSettingsSideWidth wide, so every page must take
  // its narrow arrangement.
  w.addDockWidget(Qt::LeftDockWidgetArea, Parts(w).dpSettings);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Parts(w).dpSettings->width(), TLayoutController::kSettingsSideWidth);
  Parts(w).pcSettings->setCurrentWidget(Parts(w).tsResize);
  QCoreApplication::processEvents();
  // A page of 200 or less puts the folder field under its radio button at x 16.
  EXPECT_LE(Parts(w).tsResize->width(), 200);
  EXPECT_EQ(Parts(w).edFolder->pos(), QPoint(16, Parts(w).edFolder->y()));
  EXPECT_GT(Parts(w).edFolder->y(), Parts(w).rbCopy->y());
  // Every page is arranged for the narrow panel, also those not shown.
  EXPECT_EQ(Parts(w).rbMoveFromCamera->x(), 4);
  EXPECT_GT(Parts(w).rbMoveFromCamera->y(), Parts(w).rbCopyFromCamera->y());
  EXPECT_EQ(Parts(w).txZeros->x(), 4);
}

TEST_F(MainLayoutTest, ThePreviewKeepsItsPlaceUnderTheTreeAtTheDesignSize) {
  TwNorbelPixaLumeMain& w = Start();
  // The window is resized to 794 x 700 and events are processed twice, so that the splitters have
  // settled before they are measured.
  w.resize(794, 700);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_TRUE(Parts(w).spPreview->isVisible());
  EXPECT_GE(Parts(w).spPreview->height(), 30);
  EXPECT_GE(w.PreviewWidget()->height(), 30);
  // The preview must have at least a quarter of the left column; e.g. a 600-high column needs a
  // preview of 150 or more.
  EXPECT_GE(Parts(w).spPreview->height() * 4, Parts(w).spLeft->height()) << "the preview is squeezed to a strip";
  EXPECT_GT(Parts(w).tvFolders->height(), 30);
}

TEST_F(MainLayoutTest, TheTreeShowsADeepStartFolder) {
  // Many folders before the one shown, at every level, so it lies far down.
  QString deep = Home + "/tief";
  for (int level = 0; level < 3; ++level) {
    // arg(i, 2, 10, '0') gives a00 to a39, 40 siblings before the next z folder at each of three
    // levels, so the start folder lies far down the tree.
    for (int i = 0; i < 40; ++i) QDir(deep).mkpath(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')));
    deep += "/z" + QString::number(level);
    QDir().mkpath(deep);
  }
  WriteIni("[Options]\nPath=" + deep.toUtf8() + "\n");
  TwNorbelPixaLumeMain& w = Start();
  ASSERT_EQ(Parts(w).tvFolders->selectedPath(), deep);
  auto inView = [&w] {
    const QRect item = Parts(w).tvFolders->visualRect(Parts(w).tvFolders->currentIndex());
    return item.isValid() && Parts(w).tvFolders->viewport()->rect().contains(item.center());
  };
  // Polls for up to 5000 ms until the current item's center is inside the viewport, rather than
  // checking once.
  EXPECT_TRUE(QTest::qWaitFor(inView, 5000));
}

TEST_F(MainLayoutTest, ARestartBringsBackLayoutViewStylePanelsAndPage) {
  TwNorbelPixaLumeMain& w = Start();
  w.LayoutControl().acViewLayoutLargePreview->trigger();
  w.LayoutControl().acViewThumbnails->trigger();
  w.LayoutControl().tbViewPopup();  // the view menu opens
  w.LayoutControl().acViewDetailsInThumbnail->trigger();
  w.LayoutControl().acMessages->trigger();
  w.LayoutControl().acViewOrderBar->trigger();
  w.LayoutControl().acViewFolderDescription->trigger();
  // Page 3, a percent of 500 and 7 zeros are values away from the defaults, so their return shows
  // they were stored.
  Parts(w).pcSettings->setCurrentIndex(3);
  Parts(w).edPercent->setValue(500);
  Parts(w).edZeros->setValue(7);
  ASSERT_TRUE(Parts(w).dpMessages->isHidden());
  Stop();

  TwNorbelPixaLumeMain& again = Start();
  EXPECT_EQ(again.LayoutControl().Layout(), TLayoutMode::LargePreview);
  EXPECT_EQ(Parts(again).lvFiles->parentWidget(), Parts(again).spPreview);
  EXPECT_EQ(Parts(again).lvFiles->viewStyle(), ShellViewStyle::Thumbnails);
  EXPECT_TRUE(Parts(again).lvFiles->thumbnailOptions().details);
  EXPECT_TRUE(Parts(again).lvFiles->thumbnailOptions().hideCaptions);
  EXPECT_TRUE(Parts(again).dpMessages->isHidden());
  EXPECT_TRUE(Parts(again).tbOrderFiles->isHidden());
  EXPECT_FALSE(Parts(again).tbFolder->isHidden());
  EXPECT_FALSE(Parts(again).dpSettings->isHidden());
  EXPECT_FALSE(Parts(again).dpCatalogue->isHidden());
  EXPECT_EQ(Parts(again).pcSettings->currentIndex(), 3);
  EXPECT_EQ(Parts(again).edPercent->value(), 500);
  EXPECT_EQ(Parts(again).edZeros->value(), 7);
  // Both menus are opened before their checks are read, since the checks are set as they open.
  again.LayoutControl().tbViewPopup();
  again.LayoutControl().tiViewToolbarsPopup();
  EXPECT_EQ(Checked({again.LayoutControl().acViewIcons, again.LayoutControl().acViewList, again.LayoutControl().acViewDetails, again.LayoutControl().acViewThumbnails,
                     again.LayoutControl().acViewLayoutSmallPreview, again.LayoutControl().acViewLayoutLargePreview, again.LayoutControl().acViewLayoutNoPreview,
                     again.LayoutControl().acViewDetailsInThumbnail}),
            QStringList({"acViewThumbnails", "acViewLayoutLargePreview", "acViewDetailsInThumbnail"}));
  EXPECT_EQ(Checked({again.LayoutControl().acViewToolbar, again.LayoutControl().acViewNavigation, again.LayoutControl().acViewSettings, again.LayoutControl().acMessages,
                     again.LayoutControl().acViewEditor, again.LayoutControl().acViewOrderBar, again.LayoutControl().acViewFolderDescription}),
            QStringList({"acViewToolbar", "acViewNavigation", "acViewSettings", "acViewEditor",
                         "acViewFolderDescription"}));

  // A closed settings panel stays closed, and its check says so.
  Parts(again).dpSettings->close();
  Stop();
  TwNorbelPixaLumeMain& third = Start();
  EXPECT_TRUE(Parts(third).dpSettings->isHidden());
  EXPECT_FALSE(third.LayoutControl().acViewSettings->isChecked());
}

namespace {
// What a file dialog shows: its accept and reject buttons and the label of
// the folder box.
struct DialogLabels {
  QString Accept, Reject, LookIn;
};
// Reads the texts the widgets really show, through the object names of the buttons and label in
// Qt's own dialog. A field stays empty when the widget is missing, so the comparison then fails.
DialogLabels ShownLabels(QFileDialog* dialog) {
  DialogLabels shown;
  if (auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
    for (QAbstractButton* b : box->buttons()) {
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) shown.Accept = b->text();
      if (box->buttonRole(b) == QDialogButtonBox::RejectRole) shown.Reject = b->text();
    }
  if (auto* look = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))) shown.LookIn = look->text();
  return shown;
}
}  // namespace

TEST_F(MainLayoutTest, TheFolderChooserAndTheFileDialogsSpeakGerman) {
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edOrderFolder->setText(Photos);
  const struct {
    const char* Name;
    std::function<void(std::function<void(QFileDialog*)>)> Run;
    DialogLabels Expected;
  } rows[] = {
      {"folder chooser",
       [&](std::function<void(QFileDialog*)> look) {
         // The zero timer runs inside the modal dialog's loop, hands the visible dialog to look
         // and then rejects it.
         QTimer::singleShot(0, [&, look] {
           for (QWidget* top : QApplication::topLevelWidgets())
             if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
               look(dialog);
               dialog->reject();
             }
         });
         QTest::mouseClick(Parts(w).edOrderFolder->Button(), Qt::LeftButton);
       },
       {"Auswählen", "Abbrechen", "Suchen in:"}},
      {"save dialog",
       [&](std::function<void(QFileDialog*)> look) {
         TkxSaveDialog dialog;
         // The answerer receives each request with its dialog; it looks at the dialog and answers
         // Cancel, so Execute returns without a choice.
         TScopedDialogAnswerer answer([&](const DialogRequest& r) {
           if (auto* d = qobject_cast<QFileDialog*>(r.Dialog)) look(d);
           return DialogAnswer{mrCancel};
         });
         dialog.Execute();
       },
       {"Speichern", "Abbrechen", "Suchen in:"}},
      {"open dialog",
       [&](std::function<void(QFileDialog*)> look) {
         TkxOpenDialog dialog;
         TScopedDialogAnswerer answer([&](const DialogRequest& r) {
           if (auto* d = qobject_cast<QFileDialog*>(r.Dialog)) look(d);
           return DialogAnswer{mrCancel};
         });
         dialog.Execute();
       },
       {QString::fromUtf8("Öffnen"), "Abbrechen", "Suchen in:"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    bool seen = false;
    row.Run([&](QFileDialog* dialog) {
      seen = true;
      EXPECT_EQ(dialog->labelText(QFileDialog::Accept), row.Expected.Accept);
      EXPECT_EQ(dialog->labelText(QFileDialog::Reject), row.Expected.Reject);
      EXPECT_EQ(dialog->labelText(QFileDialog::LookIn), row.Expected.LookIn);
      DialogLabels shown = ShownLabels(dialog);
      // The '&' marking a shortcut letter is removed before comparing with the label text.
      EXPECT_EQ(shown.Accept.remove(QLatin1Char('&')), row.Expected.Accept);
      EXPECT_EQ(shown.Reject.remove(QLatin1Char('&')), row.Expected.Reject);
      EXPECT_EQ(shown.LookIn, row.Expected.LookIn);
    });
    EXPECT_TRUE(seen);
  }
}

TEST_F(MainLayoutTest, QtsOwnTextsAndTheLocaleAreGerman) {
  // Without Qt's German translation the expected texts cannot appear, so the test skips rather
  // than fails.
  if (!InstallGermanQtTranslations()) GTEST_SKIP() << "Qt's German translation is not installed";
  EXPECT_EQ(QLocale().language(), QLocale::German);
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), "Abbrechen");
  // A line edit's context menu.
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  // Each action text loses its '&' and whatever follows a tab, which is the shortcut, leaving just
  // the command's name.
  for (QAction* a : menu->actions()) texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Rückgängig"))) << texts.join(", ").toStdString();
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Einfügen"))) << texts.join(", ").toStdString();
  // The default locale is reset so later tests run under the C locale; the checks above are
  // EXPECTs, so a failure still reaches this line.
  QLocale::setDefault(QLocale::c());
}

TEST_F(MainLayoutTest, TheSettingsPanelKeepsItsHeightAndTheLargePreviewLeavesTheListAThird) {
  TwNorbelPixaLumeMain& w = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(50);
  // The user's height of 160 is set after the window is exposed and has settled, so the layout
  // does not undo it.
  resizeDocksForTest(w, 160);
  const int height = Parts(w).dpSettings->height();
  w.LayoutControl().acViewSettings->trigger();
  ASSERT_TRUE(Parts(w).dpSettings->isHidden());
  w.LayoutControl().acViewSettings->trigger();
  (void)QTest::qWaitFor([&] { return Parts(w).dpSettings->height() == height; }, 10000);
  EXPECT_EQ(Parts(w).dpSettings->height(), height);

  w.LayoutControl().SetLayout(TLayoutMode::LargePreview);
  QCoreApplication::processEvents();
  EXPECT_EQ(Parts(w).lvFiles->parentWidget(), Parts(w).spPreview);
  // A third of the window, as far as the left column holds it beside the tree's least 30.
  const int available = Parts(w).spLeft->height() - Parts(w).spLeft->handleWidth();
  // E.g. a window 700 high and a left column of 600 with a 5-pixel handle: available is 595, so
  // the preview needs min(233, 565) = 233.
  EXPECT_GE(Parts(w).spPreview->height(), std::min(w.height() / 3, available - 30));
  EXPECT_GE(Parts(w).spLeft->sizes().value(0), 30);
}

// Alt and a menu's letter open that menu at the first press, whichever page
// of the settings panel is shown; the buttons that carry the same letters in
// their captions keep them.
TEST_F(MainLayoutTest, EveryMenuOpensWithItsAltLetterOnEveryPage) {
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  EXPECT_EQ(Parts(w).tbViewStyle->text(), "&Ansicht");
  EXPECT_EQ(Parts(w).tbBookmarks->text(), "&Lesezeichen");
  EXPECT_EQ(Parts(w).rbCopy->text(), "&Kopie erstellen in:");
  for (int page = 0; page < Parts(w).pcSettings->count(); ++page) {
    SCOPED_TRACE(Parts(w).pcSettings->tabText(page).toStdString());
    // Each page is chosen by clicking its tab's center, as a user would, before any Alt letter is
    // tried.
    QTest::mouseClick(Parts(w).tbSettingsTabs, Qt::LeftButton, {}, Parts(w).tbSettingsTabs->TabRect(page).center());
    ASSERT_EQ(Parts(w).pcSettings->currentIndex(), page);
    for (QAction* item : Parts(w).tbMenu->actions()) {
      // QKeySequence::mnemonic takes the letter after the '&' in the menu's text; every menu must
      // have one.
      const QKeySequence letter = QKeySequence::mnemonic(item->text());
      ASSERT_FALSE(letter.isEmpty()) << item->text().toStdString();
      QWidget* view = Parts(w).lvFiles->currentView();
      view->setFocus();
      QTest::keyClick(view, letter[0].key(), Qt::AltModifier);
      QMenu* menu = item->menu();
      EXPECT_TRUE(menu->isVisible()) << item->text().toStdString();
      EXPECT_EQ(Parts(w).tbMenu->activeAction(), item) << item->text().toStdString();
      // Escape closes the menu, and a second Escape leaves the menu bar, so the next letter starts
      // from the list again.
      if (menu->isVisible()) QTest::keyClick(menu, Qt::Key_Escape);
      if (Parts(w).tbMenu->activeAction()) QTest::keyClick(Parts(w).tbMenu, Qt::Key_Escape);
      ASSERT_FALSE(menu->isVisible());
    }
  }
}

// The tree's height comes back at the next start as the user left it with
// the handle, also after the window grew, and after a run in the layout
// without preview, where the tree fills the column.
TEST_F(MainLayoutTest, TheTreeHeightComesBack) {
  // The ini file sets the window to 1000 x 900 with a tree 200 high.
  WriteIni("[Options]\nWidth=1000\nHeight=900\nTreeHeight=200\n");
  TwNorbelPixaLumeMain& w = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QCoreApplication::processEvents();
  EXPECT_EQ(Parts(w).spTree->height(), 200);
  // The user drags the handle up.
  QWidget* handle = Parts(w).spLeft->handle(1);
  const QPoint grip = handle->rect().center();
  // The drag goes up in two moves of 20 pixels each and ends 40 above the grip, so the tree ends
  // up between 100 and 200.
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(0, -20));
  QTest::mouseMove(handle, grip + QPoint(0, -40));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, -40));
  const int dragged = Parts(w).spTree->height();
  ASSERT_LT(dragged, 200);
  ASSERT_GT(dragged, 100);
  w.resize(1100, 1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(Parts(w).spTree->height(), dragged);
  // Switching to the layout without preview before Stop must still store the dragged height, not
  // the height of the whole column.
  w.LayoutControl().acViewLayoutNoPreview->trigger();
  QCoreApplication::processEvents();
  Stop();
  EXPECT_EQ(TkxIniFile(IniPath).ReadInteger("Options", "TreeHeight", 0), dragged);

  TwNorbelPixaLumeMain& again = Start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  again.LayoutControl().acViewLayoutSmallPreview->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(Parts(again).spTree->height(), dragged);
}

// A panel floated by a double-click on its title comes back floating where
// it was after Datei › Beenden and a new start on the same settings file.
TEST_F(MainLayoutTest, AFloatingPanelComesBackFloatingWhereItWas) {
  // Each panel gets its own start and stop, so the three do not affect one another.
  for (const char* name : {"dpSettings", "dpMessages", "dpCatalogue"}) {
    SCOPED_TRACE(name);
    TwNorbelPixaLumeMain& w = Start();
    QApplication::setActiveWindow(&w);
    auto* dock = w.findChild<QDockWidget*>(name);
    ASSERT_TRUE(dock);
    ASSERT_TRUE(dock->isVisible());
    // The title bar is the strip above the panel's own widget.
    const int titleBottom = dock->widget()->geometry().top();
    ASSERT_GT(titleBottom, 2);
    QTest::mouseDClick(dock, Qt::LeftButton, {}, QPoint(dock->width() / 2, titleBottom / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock->isFloating() && dock->isVisible(); }, 5000));
    // The move is waited on because the window system may place the floating panel after a delay.
    dock->move(w.geometry().left() + 40, w.geometry().top() + 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock->pos() == QPoint(w.geometry().left() + 40, w.geometry().top() + 60); }, 5000));
    const QPoint at = dock->pos();
    w.findChild<QAction*>("acExit")->trigger();  // Datei › Beenden
    Window.reset();

    TwNorbelPixaLumeMain& again = Start();
    auto* back = again.findChild<QDockWidget*>(name);
    ASSERT_TRUE(back);
    EXPECT_TRUE(QTest::qWaitFor([&] { return back->isVisible(); }, 5000)) << "gone after the restart";
    EXPECT_TRUE(back->isFloating());
    EXPECT_EQ(back->pos(), at);
    Stop();
  }
}
