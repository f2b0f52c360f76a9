// Windows that fit their texts, at the program's font and at a font one step
// larger (CTest runs these once more with QT_SCALE_FACTOR=1.25): the
// full-screen tip, the "Katalog" panel, the settings panel's tabs and the
// "Symbole" view. A label fits when its text lies within its rectangle: one
// line as wide as the text, a word-wrapped one as high as its lines.
#include "app/core/catalogue_store.h"
#include "app/db_edit.h"
#include "app/dia_show.h"
#include "app/rename_files_dialog.h"
#include "components/about_box.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_seam.h"
#include "components/message_dialog.h"
#include "components/mf_date_time_edit.h"
#include "components/multi_row_tab_bar.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "platform/shell/shell_file_list.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListWidget>
#include <QToolTip>
#include <QTreeView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

QString Shown(const QString& caption) {
  QString text = caption;
  return text.remove(QLatin1Char('&'));
}

// Why Label does not fit its rectangle; empty when it does.
std::string Cut(const QLabel* label) {
  const QRect r = label->contentsRect();
  if (label->wordWrap()) {
    const int needed = label->heightForWidth(label->width());
    if (needed > label->height())
      return label->objectName().toStdString() + ": " + std::to_string(needed) + " high in " +
             std::to_string(label->height());
    return {};
  }
  const int width = label->fontMetrics().horizontalAdvance(Shown(label->text()));
  if (width > r.width() || label->fontMetrics().height() > r.height())
    return label->objectName().toStdString() + ": " + std::to_string(width) + " wide in " + std::to_string(r.width());
  return {};
}

// A date or time field shows its whole text in its edit part.
std::string CutField(const QWidget* field) {
  const auto* edit = field->findChild<QLineEdit*>();
  if (!edit) return "no edit part";
  const int width = edit->fontMetrics().horizontalAdvance(edit->text()) + 4;  // the edit's own margins
  if (width > edit->width())
    return field->objectName().toStdString() + ": \"" + edit->text().toStdString() + "\" " + std::to_string(width) +
           " wide in " + std::to_string(edit->width());
  return {};
}

class WindowsThatFit : public SandboxHomeTest, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    FFont = QApplication::font();
    QFont larger = FFont;
    if (larger.pointSizeF() > 0)
      larger.setPointSizeF(larger.pointSizeF() * GetParam());
    else
      larger.setPixelSize(int(larger.pixelSize() * GetParam() + 0.5));
    QApplication::setFont(larger);
    Photos = MakeFolder("Fotos");
  }
  void TearDown() override {
    DiaShow.reset();
    Window.reset();
    QApplication::setFont(FFont);
  }

  void MakePhoto(const QString& name) {
    TJpegGraphic g;
    g.NewImage(32, 24, ifRgb24, nullptr, 72, 72);
    g.SaveToFile(QFile::encodeName(Photos + "/" + name).toStdString());
  }

  QFont FFont;
  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDiaShow> DiaShow;
};

// Alt+Return in the viewer: the tip shows every line of its text above
// "Nicht mehr anzeigen", and the dialog holds its check box and buttons.
TEST_P(WindowsThatFit, TheFullScreenTipShowsItsLastLine) {
  MakePhoto("a.jpg");
  Window = OpenWindowOn(Photos);
  DiaShow = std::make_unique<TwDiaShow>(&Window->ViewerHost());
  Window->SetViewer(DiaShow.get());
  bool seen = false;
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    auto* m = qobject_cast<TwKxMessage*>(r.Dialog);
    if (!m) return DialogAnswer(mrOk);
    seen = true;
    EXPECT_EQ(r.Headline, "Vollbildanzeige");
    EXPECT_TRUE(r.Text.endsWith("ein- und wieder ausschalten."));
    for (const QLabel* label : {m->txHeadline, m->txParameterMessage}) EXPECT_EQ(Cut(label), "");
    const QRect text = m->txParameterMessage->geometry();
    const QRect box = m->cbParameter->geometry();
    EXPECT_TRUE(m->cbParameter->isVisibleTo(m));
    EXPECT_GT(box.top(), text.bottom()) << "the check box covers the text";
    EXPECT_GE(box.width(), m->cbParameter->sizeHint().width());
    EXPECT_GE(box.height(), m->cbParameter->sizeHint().height());
    EXPECT_TRUE(QRect(QPoint(), m->nbContent->size()).contains(box)) << "the check box is cut by its page";
    EXPECT_LE(m->nbContent->geometry().bottom(), m->bvBottomLine->y());
    EXPECT_GE(m->pnButtons->y(), m->pnMessage->geometry().bottom());
    EXPECT_TRUE(m->rect().contains(m->pnButtons->geometry()));
    for (QPushButton* b : m->ButtonList()) EXPECT_TRUE(m->pnButtons->rect().contains(b->geometry()));
    return DialogAnswer(mrOk);
  });
  QTimer::singleShot(0, [&] {
    QTest::keyClick(DiaShow.get(), Qt::Key_Return, Qt::AltModifier);
    DiaShow->acClose->trigger();
  });
  DiaShow->Execute();
  EXPECT_TRUE(seen);
}

// The "Katalog" panel at a narrow and a wide width: every label whole and
// clear of the others, the date field with the whole year.
TEST_P(WindowsThatFit, TheCataloguePanelShowsItsLabelsAndTheWholeDate) {
  MakePhoto("a.jpg");
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  Parts(w).edDate->setDate(QDate(2008, 12, 24));
  Parts(w).edTime->setTime(QTime(18, 30, 45));
  for (int width : {300, 369, 370, 520, 900}) {
    SCOPED_TRACE(width);
    Parts(w).pnCatalogue->resize(width, 220);
    QCoreApplication::processEvents();
    for (const QLabel* label : {Parts(w).txDescription, Parts(w).txDate, Parts(w).txTime}) EXPECT_EQ(Cut(label), "");
    EXPECT_EQ(CutField(Parts(w).edDate), "");
    EXPECT_EQ(CutField(Parts(w).edTime), "");
    const QList<QWidget*> parts = {Parts(w).txDescription, Parts(w).edDescription, Parts(w).txDate, Parts(w).edDate,
                                   Parts(w).txTime,        Parts(w).edTime,        Parts(w).btSaveComment};
    for (qsizetype i = 0; i < parts.size(); ++i) {
      EXPECT_TRUE(Parts(w).pnCatalogue->rect().contains(parts[i]->geometry())) << parts[i]->objectName().toStdString();
      for (qsizetype j = i + 1; j < parts.size(); ++j)
        EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
            << parts[i]->objectName().toStdString() << " and " << parts[j]->objectName().toStdString();
    }
    EXPECT_GE(Parts(w).btSaveComment->width(), Parts(w).btSaveComment->sizeHint().width());
  }
}

// The "Katalog" panel as the window gives it, at its first height and
// with the window made narrow and wide again: the panel is as high as its
// fields need, so every field, both arrows of the time and "Speichern" can
// be reached inside it.
TEST_P(WindowsThatFit, TheCataloguePanelIsAsHighAsItsFields) {
  MakePhoto("a.jpg");
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  const QList<QWidget*> parts = {Parts(w).txDescription, Parts(w).edDescription, Parts(w).txDate, Parts(w).edDate,
                                 Parts(w).txTime,        Parts(w).edTime,        Parts(w).btSaveComment};
  auto check = [&](const char* when) {
    QCoreApplication::processEvents();
    for (QWidget* part : parts)
      EXPECT_TRUE(Parts(w).pnCatalogue->rect().contains(part->geometry()))
          << when << ": " << part->objectName().toStdString() << " reaches " << part->geometry().bottom()
          << " in a panel " << Parts(w).pnCatalogue->height() << " high and " << Parts(w).pnCatalogue->width() << " wide";
  };
  check("first shown");
  w.resize(390, w.height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.width() == 390; }));
  check("390 wide");
  w.resize(1000, w.height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.width() == 1000; }));
  check("1000 wide");
  // Back in one row the panel gives its height back to the window.
  EXPECT_LT(Parts(w).dpCatalogue->height(), 4 * Parts(w).edDescription->height() + 40);
}

// The rename dialog and the about box keep every caption whole: no edit
// stands over the end of its label, no link runs past the box's edge.
TEST_P(WindowsThatFit, RenameDialogAndAboutBoxShowTheirCaptionsWhole) {
  TwRenameFiles rename(nullptr);
  rename.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rename));
  const std::pair<QLabel*, QWidget*> rows[] = {{rename.txMask, rename.edMask},
                                               {rename.txFillNumbers, rename.edFillNumbers},
                                               {rename.txStartNumbering, rename.edStartNumbering}};
  for (auto [label, edit] : rows) {
    EXPECT_EQ(Cut(label), "");
    const int textEnd = label->x() + label->contentsRect().left() +
                        label->fontMetrics().horizontalAdvance(Shown(label->text()));
    EXPECT_LT(textEnd, edit->x()) << label->objectName().toStdString() << " ends under its edit";
    EXPECT_TRUE(rename.rect().contains(edit->geometry())) << edit->objectName().toStdString();
  }
  EXPECT_EQ(Cut(rename.txLegende), "");
  rename.close();

  TwNorbelAboutV3 about(nullptr);
  about.SetUpdateURL(QStringLiteral("www.norbel.example/vercheck.php"));
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  for (QLabel* label : {static_cast<QLabel*>(about.txCheckUpdate), static_cast<QLabel*>(about.txUpdate),
                        about.lbEMail, static_cast<QLabel*>(about.txEMail), about.txCopyright}) {
    EXPECT_EQ(Cut(label), "");
    const QWidget* parent = label->parentWidget();
    EXPECT_TRUE(parent->rect().contains(label->geometry()))
        << label->text().toStdString() << " reaches " << label->geometry().right() << " in "
        << parent->width();
  }
}

// The settings panel docked at a side: its tabs stand in several rows, each
// caption whole in its tab, the pages under them; a click on each shows it.
TEST_P(WindowsThatFit, TheSettingsTabsStandInRowsAtASide) {
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  TMultiRowTabBar* tabs = Parts(w).tbSettingsTabs;
  EXPECT_FALSE(Parts(w).pcSettings->tabBar()->isVisible());
  auto check = [&] {
    for (int i = 0; i < Parts(w).pcSettings->count(); ++i) {
      const QRect r = tabs->TabRect(i);
      const int text = tabs->fontMetrics().horizontalAdvance(Parts(w).pcSettings->tabText(i));
      EXPECT_LE(text, r.width()) << Parts(w).pcSettings->tabText(i).toStdString();
      EXPECT_TRUE(tabs->rect().contains(r)) << Parts(w).pcSettings->tabText(i).toStdString();
      for (int j = i + 1; j < Parts(w).pcSettings->count(); ++j) EXPECT_FALSE(r.intersects(tabs->TabRect(j)));
    }
    EXPECT_LE(tabs->geometry().bottom(), Parts(w).pcSettings->y());
    for (int i = Parts(w).pcSettings->count() - 1; i >= 0; --i) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(i).center());
      EXPECT_EQ(Parts(w).pcSettings->currentIndex(), i);
    }
  };
  // Across the window: one row.
  check();
  EXPECT_EQ(tabs->RowCount(), 1);

  w.addDockWidget(Qt::LeftDockWidgetArea, Parts(w).dpSettings);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Parts(w).dpSettings->width() == TLayoutController::kSettingsSideWidth; }));
  QCoreApplication::processEvents();
  EXPECT_GT(tabs->RowCount(), 1);
  check();
  // The keys walk the tabs too.
  tabs->setFocus();
  QTest::keyClick(tabs, Qt::Key_Right);
  EXPECT_EQ(Parts(w).pcSettings->currentIndex(), 1);
  QTest::keyClick(tabs, Qt::Key_Left);
  EXPECT_EQ(Parts(w).pcSettings->currentIndex(), 0);
}

// "Symbole": long names wrap onto the lines of the cell, whatever name comes
// first; none is cut to "exif-…".
TEST_P(WindowsThatFit, TheIconsViewWrapsLongNames) {
  MakePhoto("a.jpg");
  MakePhoto("exif-orientation-6-gedreht.jpg");
  MakePhoto("urlaub-2008-am-strand-von-rimini.jpg");
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  w.LayoutControl().acViewIcons->trigger();
  QCoreApplication::processEvents();
  auto* view = qobject_cast<QAbstractItemView*>(Parts(w).lvFiles->currentView());
  ASSERT_NE(view, nullptr);
  const QAbstractItemModel* model = view->model();
  ASSERT_EQ(model->rowCount(view->rootIndex()), 3);
  for (int row = 0; row < 3; ++row) {
    const QModelIndex index = model->index(row, 0, view->rootIndex());
    const QString name = index.data().toString();
    const QRect item = view->visualRect(index);
    // The lines the name needs at the item's width, under the icon.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect text = view->fontMetrics().boundingRect(QRect(0, 0, item.width() - 2 * margin, 10000),
                                                       Qt::TextWrapAnywhere | Qt::AlignHCenter, name);
    EXPECT_GE(item.height(), 32 + text.height()) << name.toStdString();
  }
}

// "Symbole": two long names that differ only inside never read alike; the
// name keeps its end (number and extension) on its last line.
TEST_P(WindowsThatFit, TheIconsViewNeverShowsTwoNamesAlike) {
  const QStringList names = {"exif-sample_landscape_orientation NO.jpg", "exif-sample_portrait__orientation NO.jpg",
                             "IMG_20230812_143501_HDR_bearbeitet_endgueltig_fassung_2.jpg",
                             "IMG_20230812_143501_HDR_bearbeitet_endgueltig_fassung_3.jpg"};
  for (const QString& name : names) MakePhoto(name);
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  w.LayoutControl().acViewIcons->trigger();
  w.resize(1000, 700);
  QCoreApplication::processEvents();
  QAbstractItemView* view = Parts(w).lvFiles->currentView();
  const QImage shot = view->viewport()->grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  QList<QImage> captions;
  for (const QString& name : names) {
    const QModelIndex index = view->model()->index(Parts(w).lvFiles->rowOf(name), 0);
    const QRect item = view->visualRect(index);
    ASSERT_TRUE(view->viewport()->rect().contains(item)) << name.toStdString();
    // The name's lines, under the icon.
    const QRect text(item.left(), item.top() + 36, item.width(), item.height() - 36);
    captions << shot.copy(QRect((text.topLeft() * ratio), text.size() * ratio));
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QStringList lines = iconCaptionText(name, view->font(), item.width() - 2 * margin, kIconCaptionLines)
                                  .split(QChar::LineSeparator);
    EXPECT_LE(lines.size(), kIconCaptionLines) << name.toStdString();
    EXPECT_TRUE(lines.last().endsWith(name.right(6))) << lines.join("|").toStdString();
    for (const QString& line : lines)
      EXPECT_LE(view->fontMetrics().horizontalAdvance(line), item.width() - 2 * margin) << line.toStdString();
  }
  EXPECT_NE(captions[0], captions[1]) << "the two orientation samples read alike";
  EXPECT_NE(captions[2], captions[3]) << "the two versions read alike";
}

// The catalogue editor on nine names that differ only at their end and two
// longer than half the dialog: the list is as wide as the nine need, each
// of them whole; it never takes more than half the dialog; the two long ones
// still read apart; every line shows its whole name as a tooltip.
TEST_P(WindowsThatFit, TheCatalogueEditorShowsNamesThatDifferAtTheirEnd) {
  QStringList names;
  for (int i = 1; i <= 9; ++i) names << QStringLiteral("exif-orientation-examples-landscape_%1.jpg").arg(i);
  const QStringList longNames = {
      "IMG_20230812_143501_HDR_bearbeitet_endgueltig_fassung_nochmals_korrigiert_und_beschnitten_2.jpg",
      "IMG_20230812_143501_HDR_bearbeitet_endgueltig_fassung_nochmals_korrigiert_und_beschnitten_3.jpg"};
  TCatalogueStore store;
  store.SetCurrentFolder(Photos);
  ASSERT_TRUE(store.OpenCatalogue(true));
  for (const QString& name : names + longNames) store.Add(name);
  TwDbEdit editor(nullptr);
  bool ran = false;
  // Once the dialog is shown (a timer may fire while it fills its list).
  std::function<void()> inside = [&] {
    if (!editor.isVisible()) {
      QTimer::singleShot(10, inside);
      return;
    }
    ran = true;
    QListWidget* list = editor.lbFotos;
    EXPECT_LE(list->width(), editor.width() / 2);
    QList<QImage> longLines;
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      const QString name = item->text();
      list->scrollToItem(item);
      const QRect place = list->visualItemRect(item);
      // Whole, unless a small screen holds the list at half the dialog.
      if (!names.contains(name)) {
        longLines << list->viewport()->grab(place).toImage();
      } else if (list->width() < editor.width() / 2 - 1) {
        EXPECT_LE(list->sizeHintForIndex(list->indexFromItem(item)).width(), list->viewport()->width())
            << name.toStdString() << " is cut";
      }
      // The pointer resting on the line.
      QHelpEvent help(QEvent::ToolTip, place.center(), list->viewport()->mapToGlobal(place.center()));
      QCoreApplication::sendEvent(list->viewport(), &help);
      EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == name; }, 5000))
          << name.toStdString() << ": " << QToolTip::text().toStdString();
      QToolTip::hideText();
    }
    EXPECT_EQ(longLines.size(), 2);
    if (longLines.size() == 2) {
      EXPECT_NE(longLines[0], longLines[1]) << "the two long names read alike";
    }
    QTest::mouseClick(editor.btClose, Qt::LeftButton);
  };
  QTimer::singleShot(0, inside);
  editor.Execute(store, Photos, QString());
  store.CloseCatalogue();
  EXPECT_TRUE(ran);
}

// "Details": the Name column fits the names of each folder opened, longer
// or shorter; once the user drags it, it keeps his width, also in the next
// folder.
TEST_P(WindowsThatFit, TheDetailsNameColumnFitsItsNamesUntilTheUserSetsIt) {
  MakePhoto("a.jpg");
  MakePhoto("urlaub-2008-am-strand-von-rimini-mit-der-ganzen-familie_0001.jpg");
  const QString other = MakeFolder("Mehr");
  {
    TJpegGraphic g;
    g.NewImage(8, 8, ifRgb24, nullptr, 72, 72);
    g.SaveToFile(QFile::encodeName(other + "/hochzeit-von-anna-und-bernd-im-schlossgarten-nachmittags-bei-sonne_0001.jpg").toStdString());
  }
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  w.LayoutControl().acViewDetails->trigger();
  QTreeView* details = Parts(w).lvFiles->detailsView();
  QHeaderView* header = details->header();
  // The widest name with its icon beside it.
  auto fits = [&] {
    QCoreApplication::processEvents();
    int text = 0;
    for (int row = 0; row < Parts(w).lvFiles->count(); ++row)
      text = std::max(text, details->fontMetrics().horizontalAdvance(Parts(w).lvFiles->item(row).name));
    const int icon = details->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, details);
    EXPECT_GE(header->sectionSize(0), text + icon) << "names cut";
    EXPECT_LE(header->sectionSize(0), text + icon + 40) << "room to spare";
  };
  fits();
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(other));
  fits();

  // The user drags the column's right edge 80 pixels to the left.
  const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 2;
  const int y = header->height() / 2;
  const int before = header->sectionSize(0);
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
  QTest::mouseMove(header->viewport(), QPoint(edge - 40, y));
  QTest::mouseMove(header->viewport(), QPoint(edge - 80, y));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 80, y));
  const int dragged = header->sectionSize(0);
  EXPECT_NEAR(dragged, before - 80, 2);
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  QCoreApplication::processEvents();
  EXPECT_EQ(header->sectionSize(0), dragged);
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowsThatFit, ::testing::Values(1.0, 1.25),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return info.param == 1.0 ? std::string("ProgramFont") : std::string("OneStepLarger");
                         });

}  // namespace
