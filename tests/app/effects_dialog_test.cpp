// The effects dialog: writing over a photo and saving a copy through the
// dialog seam, the zoom choices and the "Effects" settings.
#include "app/foto_effects.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/core/sepia_transform.h"
#include "components/dialog_seam.h"
#include "components/file_dialogs.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/png_graphic.h"
#include "imaging/qt/image_scroll_box.h"
#include "tests/imaging/format_testdata.h"

namespace {

// The dialog with its modal run replaced by a script that presses buttons.
class TTestEffects : public TwFotoEffects {
 public:
  using TwFotoEffects::TwFotoEffects;
  // Set before Execute and run by ShowModal in place of the modal event loop, so every click
  // happens before Execute returns; with no script the result stays -1.
  std::function<void(TTestEffects&)> Script;

 protected:
  // Returns whatever result the script's clicks leave behind, so Execute sees the same value it
  // would get from a real modal run.
  int ShowModal() override {
    // Starting at -1 lets a test read result() right after a click and tell that the click did not
    // close the dialog.
    setResult(-1);  // "still open"
    if (Script) Script(*this);
    return result();
  }
};

// Gives an empty array when the file cannot be opened, so a missing file never matches the
// non-empty bytes saved before.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Decodes with the graphic class the extension picks, so a photo is reloaded in its own format and
// a copy in the format of the copy's name.
std::unique_ptr<TDibGraphic> Load(const QString& path) {
  auto g = CreateGraphicByExtension(path.toStdString());
  g->LoadFromFile(path.toStdString());
  return g;
}

// Each test gets a fresh temporary folder with its own ini file inside it, so no stored "Effects"
// settings carry over from another test.
class EffectsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered first, so that creating and loading graphics by extension finds the formats.
    RegisterImageFormats();
    // A fatal assert in SetUp stops the test before anything is written outside a valid folder.
    ASSERT_TRUE(FDir.isValid());
    Dir = FDir.path();
    Ini = std::make_unique<TkxIniFile>(Dir + "/kxpxlum.ini");
  }

  // A photo of 24 x 16 in two colours, written by the format of its extension.
  QString MakePhoto(const QString& name) {
    const QString path = Dir + "/" + name;
    auto g = CreateGraphicByExtension(path.toStdString());
    // The left half (x < 12) and the right half get different colours; the tests sample x = 2 and
    // x = 20 to hit one pixel of each.
    g->NewImage(24, 16, ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) g->SetPixel(x, y, x < 12 ? 0xC02010u : 0x3060A0u);
    g->SaveToFile(path.toStdString());
    return path;
  }

  QTemporaryDir FDir;
  QString Dir;
  std::unique_ptr<TkxIniFile> Ini;
};

// Index 0 is grayscale. JPEG reloads as ifRgb24 rather than a gray format, and its lossy coding is
// why the channels only need to agree within 2.
TEST_F(EffectsDialogTest, GrayscaleWrittenOverJpegGivesTrueColourWithEqualChannels) {
  const QString photo = MakePhoto("Bild.jpg");
  TTestEffects dialog(nullptr, Ini.get());
  dialog.cbEffect->setCurrentIndex(0);
  // Answers the one confirmation with Yes and records every request, so its headline, text, kind
  // and buttons can be checked afterwards.
  TDialogScript answers({DialogAnswer{mrYes}});
  dialog.Script = [](TTestEffects& d) { d.btSaveOriginal->click(); };
  EXPECT_TRUE(dialog.Execute(photo));
  ASSERT_EQ(answers.Requests().size(), 1u);
  const DialogRequest& question = answers.Requests()[0];
  EXPECT_EQ(question.Headline, "Effekt auf Originaldatei anwenden");
  EXPECT_EQ(question.Text,
            "Sollen die Änderungen wirklich auf die Originaldatei angewendet werden? Die Datei wird überschrieben "
            "und der Originalzustand geht verloren");
  EXPECT_EQ(question.MessageKind, mkConfirmation);
  EXPECT_EQ(question.Buttons, mbsYesNoCancel);

  auto result = Load(photo);
  ASSERT_EQ(result->ImageFormat(), ifRgb24);
  ASSERT_EQ(result->Width(), 24);
  // Row 8 of each half: x = 2 starts as 0xC02010 and x = 20 as 0x3060A0.
  for (int x : {2, 20}) {
    const uint32_t c = result->GetPixel(x, 8);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    EXPECT_LE(std::abs(r - g), 2) << x;
    EXPECT_LE(std::abs(b - g), 2) << x;
  }
  // No temporary file is left beside the photo.
  EXPECT_EQ(QDir(Dir).entryList({"*.jpg*"}, QDir::Files), QStringList{"Bild.jpg"});
}

// Writing the effect over the photo keeps its metadata; the file is saved
// like any picture the user edited, so it carries the time of the save.
TEST_F(EffectsDialogTest, WritingOverThePhotoKeepsItsMetadataAndTakesTheTimeOfTheSave) {
  // Built directly with TJpegGraphic so that a JPEG comment marker (0xFE) holding the bytes can be
  // attached before saving.
  const QString photo = Dir + "/Bild.jpg";
  const std::vector<std::uint8_t> comment = {'A', 'l', 't', 'e', 'r'};
  {
    TJpegGraphic g;
    g.NewImage(24, 16, ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) g.SetPixel(x, y, 0xC02010u);
    g.Markers = {{0xFE, comment}};
    g.SaveToFile(photo.toStdString());
  }
  // Both access and modification times are set far in the past, so the later check passes only if
  // the save gave the file a new time.
  const timespec old[2] = {{1000000000, 250}, {1000000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(photo).constData(), old, 0), 0);
  TTestEffects dialog(nullptr, Ini.get());
  dialog.cbEffect->setCurrentIndex(1);
  TDialogScript answers({DialogAnswer{mrYes}});
  dialog.Script = [](TTestEffects& d) { QTest::mouseClick(d.btSaveOriginal, Qt::LeftButton); };
  // Taken before Execute; the check allows one second less so that a clock tick between the two
  // readings does not fail it.
  const time_t started = ::time(nullptr);
  EXPECT_TRUE(dialog.Execute(photo));

  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(photo).constData(), &st), 0);
  EXPECT_GE(st.st_mtim.tv_sec, started - 1);
  TFileStream stream(photo.toStdString(), fmOpenRead);
  // Exactly one marker is read back with the same bytes, so the save neither dropped the comment
  // nor added a second one.
  const std::vector<npl::jpeg::Marker> markers = ReadJpegMetadata(stream);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].Data, comment);
  // Toned: the blue of 0xC02010 is the gray level now.
  const uint32_t toned = Load(photo)->GetPixel(2, 3);
  // Index 1 is sepia, whose blue channel is the plain gray: (0xC0 + 0x20 + 0x10) / 3 = (192 + 32 +
  // 16) / 3 = 80, with 3 of slack for JPEG.
  EXPECT_NEAR(int(toned & 0xFF), (0xC0 + 0x20 + 0x10) / 3, 3);
}

// No gives Execute false without touching the file. Cancel leaves result() at -1, so the script
// has to press the cancel button itself to end the run.
TEST_F(EffectsDialogTest, NoClosesWithoutWritingAndCancelKeepsTheDialogOpen) {
  const QString photo = MakePhoto("Bild.png");
  const QByteArray before = Bytes(photo);
  {
    TTestEffects dialog(nullptr, Ini.get());
    TDialogScript answers({DialogAnswer{mrNo}});
    dialog.Script = [](TTestEffects& d) { d.btSaveOriginal->click(); };
    EXPECT_FALSE(dialog.Execute(photo));
  }
  {
    TTestEffects dialog(nullptr, Ini.get());
    TDialogScript answers({DialogAnswer{mrCancel}});
    int afterCancel = 0;
    dialog.Script = [&](TTestEffects& d) {
      d.btSaveOriginal->click();
      afterCancel = d.result();
      d.btCancel->click();
    };
    EXPECT_FALSE(dialog.Execute(photo));
    EXPECT_EQ(afterCancel, -1);  // still open
  }
  // Neither answer changed a single byte of the photo.
  EXPECT_EQ(Bytes(photo), before);
}

TEST_F(EffectsDialogTest, FailedSaveLeavesPhotoAndDialogOpen) {
  const QString photo = MakePhoto("Bild.png");
  const QByteArray before = Bytes(photo);
  // Read-only for the owner, so writing the photo fails and the error path runs.
  QFile::setPermissions(photo, QFile::ReadOwner);  // write-protected
  TTestEffects dialog(nullptr, Ini.get());
  int afterSave = 0;
  // Yes to the question, then OK for the error box.
  TDialogScript answers({DialogAnswer{mrYes}}, mrOk);
  dialog.Script = [&](TTestEffects& d) {
    d.btSaveOriginal->click();
    afterSave = d.result();
    d.btCancel->click();
  };
  EXPECT_FALSE(dialog.Execute(photo));
  EXPECT_EQ(afterSave, -1);
  // The confirmation comes first, then the error box that reports the failed save.
  ASSERT_EQ(answers.Requests().size(), 2u);
  EXPECT_EQ(answers.Requests()[1].Kind, TDialogKind::ErrorBox);
  EXPECT_TRUE(answers.Requests()[1].Text.startsWith("Das Foto " + QFileInfo(photo).fileName() +
                                                    " kann nicht gespeichert werden: "))
      << answers.Requests()[1].Text.toStdString();
  // Write permission is given back before the final read-back and before the temporary folder is
  // cleaned up.
  QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(Bytes(photo), before);
}

// A photo that decodes only in part is neither written over nor saved onto
// under its own name; the refusal names it and the dialog stays open.
TEST_F(EffectsDialogTest, DamagedPhotoIsNotWrittenBack) {
  const QString photo = MakePhoto("Bild.jpg");
  {
    // Cuts the file in the middle of its compressed data, after the start-of-scan marker FF DA.
    // For example, with the marker at 300 in 1000 bytes, 300 + 700 / 2 = 650 bytes are kept.
    QByteArray bytes = Bytes(photo);
    const qsizetype scan = bytes.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    bytes.truncate(scan + (bytes.size() - scan) / 2);
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  const QByteArray before = Bytes(photo);
  const QString refusal = "Die Datei \"Bild.jpg\" ist beschädigt (unvollständige oder fehlerhafte Bilddaten) und "
                          "wird deshalb nicht verändert.";
  // Both paths, the button that writes over the photo and the one that saves a copy, must refuse
  // the damaged photo in the same way.
  for (const bool saveAs : {false, true}) {
    TTestEffects dialog(nullptr, Ini.get());
    int afterClick = 0;
    QStringList errors;
    // Error boxes are recorded and answered with OK. Any other request gets Yes for the
    // confirmation, or OK with the photo's own path for the save dialog, steering the save onto
    // the damaged file itself.
    TScopedDialogAnswerer record([&](const DialogRequest& r) {
      if (r.Kind == TDialogKind::ErrorBox) errors << r.Text;
      return r.Kind == TDialogKind::ErrorBox ? DialogAnswer{mrOk} : DialogAnswer{saveAs ? mrOk : mrYes, photo};
    });
    dialog.Script = [&](TTestEffects& d) {
      (saveAs ? d.btSaveAs : d.btSaveOriginal)->click();
      afterClick = d.result();
      d.btCancel->click();
    };
    EXPECT_FALSE(dialog.Execute(photo)) << saveAs;
    EXPECT_EQ(afterClick, -1) << saveAs;
    // Exactly one error box is shown, and it is the refusal.
    EXPECT_EQ(errors, QStringList{refusal}) << saveAs;
    EXPECT_EQ(Bytes(photo), before) << saveAs;
  }
  // QDir::Hidden also lists dot-files, so no hidden or temporary file named after the photo is
  // left behind by either attempt.
  EXPECT_EQ(QDir(Dir).entryList({"*Bild*"}, QDir::Files | QDir::Hidden), QStringList{"Bild.jpg"});
}

TEST_F(EffectsDialogTest, SaveAsWritesSepiaCopyAndLeavesThePhoto) {
  const QString photo = MakePhoto("Bild.png");
  const QByteArray before = Bytes(photo);
  const QString copy = Dir + "/Kopie.png";
  TTestEffects dialog(nullptr, Ini.get());
  dialog.cbEffect->setCurrentIndex(1);  // sepia at the stored default 40
  // The slider already holds 40 before any click, so the copy below is toned at that depth.
  ASSERT_EQ(dialog.tbDepth->value(), 40);
  QString preset;
  int filterIndex = 0;
  QString defaultExt;
  // Records what the save dialog holds at the moment it is asked: the preset path, the filter and
  // the default extension, which the dialog must set before showing it.
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    EXPECT_EQ(r.Kind, TDialogKind::FileSave);
    preset = dialog.dSave->FileName();
    EXPECT_EQ(r.FieldText, "Kopie von Bild.png");
    filterIndex = dialog.dSave->FilterIndex();
    defaultExt = dialog.dSave->DefaultExt();
    return DialogAnswer{mrOk, copy};
  });
  dialog.Script = [](TTestEffects& d) { d.btSaveAs->click(); };
  EXPECT_FALSE(dialog.Execute(photo));  // the photo itself was not changed
  EXPECT_TRUE(preset.endsWith("/Kopie von Bild.png")) << preset.toStdString();
  EXPECT_EQ(QFileInfo(preset).absolutePath().toStdString(), QFileInfo(photo).absolutePath().toStdString());
  // Index 3 is the filter a .png name selects, which SaveAsChoosesFilterByExtension also expects.
  EXPECT_EQ(filterIndex, 3);
  EXPECT_EQ(defaultExt, "png");
  EXPECT_EQ(Bytes(photo), before);
  auto result = Load(copy);
  // PNG is lossless, so the copy must match ToneColor exactly rather than within a tolerance.
  EXPECT_EQ(result->GetPixel(2, 3), TSepiaTransform::ToneColor(0xC02010, 40));
  EXPECT_EQ(result->GetPixel(20, 3), TSepiaTransform::ToneColor(0x3060A0, 40));
}

// The path "Dir/./Bild.png" names the photo itself, so Execute reports true even though the save
// went through "Speichern unter".
TEST_F(EffectsDialogTest, SaveAsOntoThePhotoItselfCountsAsWritingIt) {
  const QString photo = MakePhoto("Bild.png");
  const QByteArray before = Bytes(photo);
  TTestEffects dialog(nullptr, Ini.get());
  dialog.cbEffect->setCurrentIndex(1);
  // The photo's own name, spelled another way: the caller must refresh its thumbnail.
  TScopedDialogAnswerer answer([&](const DialogRequest&) { return DialogAnswer{mrOk, Dir + "/./Bild.png"}; });
  dialog.Script = [](TTestEffects& d) { d.btSaveAs->click(); };
  EXPECT_TRUE(dialog.Execute(photo));
  EXPECT_NE(Bytes(photo), before);
  EXPECT_EQ(Load(photo)->GetPixel(2, 3), TSepiaTransform::ToneColor(0xC02010, 40));
}

// An effect written over a PNG with transparency: the same pixels are
// transparent afterwards, with the same alpha, as ImageMagick reads them
// (partial alpha in true colour as an alpha channel). The files: true colour with the key (128,128,128), where the
// grayscale effect turns two opaque pixels into the key's gray, and a
// palette with an alpha table whose entries sepia moves onto entries of
// other alpha.
TEST_F(EffectsDialogTest, AnEffectOverATransparentPngKeepsItsTransparentPixels) {
  // ImageMagick reads the alpha plane independently of this program's own PNG code; without it the
  // test is skipped.
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const QString keyed = Dir + "/schluessel.png", alpha = Dir + "/alpha.png";
  {
    TPngGraphic g;
    g.NewImage(4, 2, ifRgb24, nullptr, 72, 72);
    // Three pixels are the key 0x808080. Averaging 0x808081 gives 385 / 3 = 128 and 0x81807F gives
    // 384 / 3 = 128, the two opaque pixels named above that reach the key's gray.
    const uint32_t pixels[8] = {0x808080, 0x808081, 0x81807F, 0x102030, 0x808080, 0xFFFFFF, 0x000000, 0x808080};
    for (int i = 0; i < 8; ++i) g.SetPixel(i % 4, i / 4, pixels[i]);
    g.StoreTransparency = true;
    g.TransparencyColor = 0x808080;
    g.SaveToFile(keyed.toStdString());
  }
  {
    const std::vector<uint32_t> colors = {0x3C3C3C, 0xFFFFFF, 0xC80000, 0x5A4632, 0xFAFAFA, 0x646464};
    TMaxLogPalette pal{};
    pal.palVersion = 0x300;
    pal.palNumEntries = uint16_t(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
      pal.palPalEntry[i] = {uint8_t(colors[i] >> 16), uint8_t(colors[i] >> 8), uint8_t(colors[i]), 0};
    TPngGraphic g;
    g.NewImage(6, 2, ifColor256, &pal, 72, 72);
    // Index (x + y) % 6: row 0 holds 0 to 5 and row 1 holds 1 to 5 then 0. Alpha 0x00 sits at
    // entries 1 and 4, and partial alpha at 2 and 5.
    for (int i = 0; i < 12; ++i) g.SetPaletteIndex(i % 6, i / 6, uint32_t(i % 6 + i / 6) % 6);
    g.StoreTransparency = true;
    g.FileTransparency.Alpha = {0xFF, 0x00, 0x80, 0xFF, 0x00, 0x01};
    g.FileTransparency.Palette = colors;
    g.SaveToFile(alpha.toStdString());
  }
  // Gives one 8-bit alpha value per pixel, or an empty vector when ImageMagick cannot read the
  // file.
  auto alphaOf = [](const QString& f) {
    const auto a = npl_test::magickRgb(QFile::encodeName(f).toStdString(), "-alpha extract -depth 8");
    return a ? a->rgb : std::vector<uint8_t>();
  };
  struct Case {
    const char* Name;
    QString File;
    int Downs;  // presses of the down key from the first effect: 0 grayscale, 1 sepia
  };
  const Case cases[] = {{"key, grayscale", keyed, 0},
                        {"key, sepia", keyed, 1},
                        {"alpha table, sepia", alpha, 1},
                        {"alpha table, grayscale (true colour)", alpha, 0}};
  // Both originals are kept in memory and written back at the start of each case, because the
  // previous case overwrote one of them.
  const QByteArray keyedBytes = Bytes(keyed), alphaBytes = Bytes(alpha);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& [file, bytes] : {std::pair{keyed, keyedBytes}, std::pair{alpha, alphaBytes}}) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(bytes);
    }
    const std::vector<uint8_t> before = alphaOf(c.File);
    ASSERT_FALSE(before.empty());
    // At least one fully transparent pixel must exist, otherwise keeping the alpha would prove
    // nothing.
    ASSERT_NE(std::count(before.begin(), before.end(), 0), 0);
    const QByteArray original = Bytes(c.File);
    TTestEffects dialog(nullptr, Ini.get());
    TDialogScript answers({DialogAnswer{mrYes}});
    dialog.Script = [&](TTestEffects& d) {
      // Home first, because the shared ini keeps the effect chosen in the previous case and the
      // combo box starts on that effect.
      QTest::keyClick(d.cbEffect, Qt::Key_Home);
      for (int i = 0; i < c.Downs; ++i) QTest::keyClick(d.cbEffect, Qt::Key_Down);
      QTest::mouseClick(d.btSaveOriginal, Qt::LeftButton);
    };
    EXPECT_TRUE(dialog.Execute(c.File));
    EXPECT_EQ(dialog.cbEffect->currentIndex(), c.Downs);
    EXPECT_NE(Bytes(c.File), original);
    // The pixels changed, yet every pixel keeps exactly the alpha it had before.
    EXPECT_EQ(alphaOf(c.File), before);
  }
}

// One dialog serves three runs. The filter index carries over from run to run, so a .pcx name
// leaves it at 3 from the png run while the default extension still follows the name.
TEST_F(EffectsDialogTest, SaveAsChoosesFilterByExtension) {
  // jpg and jpeg pick JPEG; an extension without a filter keeps the last one.
  TTestEffects dialog(nullptr, Ini.get());
  int seen = 0;
  TScopedDialogAnswerer answer([&](const DialogRequest&) {
    seen = dialog.dSave->FilterIndex();
    return DialogAnswer{mrCancel};
  });
  dialog.Script = [](TTestEffects& d) {
    d.btSaveAs->click();
    d.btCancel->click();
  };
  EXPECT_FALSE(dialog.Execute(MakePhoto("a.jpeg")));
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(dialog.Execute(MakePhoto("b.png")));
  EXPECT_EQ(seen, 3);
  EXPECT_FALSE(dialog.Execute(MakePhoto("c.pcx")));
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(dialog.dSave->DefaultExt(), "pcx");
}

// Indices 0 to 5 are fixed percentages, and index 6 fits the picture to the page.
TEST_F(EffectsDialogTest, ZoomChoicesGiveBothViewsTheSameScale) {
  const QString photo = MakePhoto("Bild.png");
  TTestEffects dialog(nullptr, Ini.get());
  struct ZoomCase {
    int Index;
    double Percent;
  };
  for (const ZoomCase& c : {ZoomCase{0, 400}, ZoomCase{1, 200}, ZoomCase{2, 100}, ZoomCase{3, 75},
                            ZoomCase{4, 50}, ZoomCase{5, 25}}) {
    dialog.cbZoom->setCurrentIndex(c.Index);
    dialog.Script = [](TTestEffects& d) { d.btCancel->click(); };
    // The result is ignored; the script cancels at once, and only the zoom applied to both views
    // is checked.
    dialog.Execute(photo);
    EXPECT_EQ(dialog.imOriginal->ZoomMode(), zmPercent) << c.Index;
    EXPECT_DOUBLE_EQ(dialog.imOriginal->ZoomPercent(), c.Percent) << c.Index;
    EXPECT_DOUBLE_EQ(dialog.imPreview->ZoomPercent(), c.Percent) << c.Index;
  }
  // Changing the choice with no run in progress switches the mode at once; in fit mode the preview
  // must follow the original's computed scale.
  dialog.cbZoom->setCurrentIndex(6);
  EXPECT_EQ(dialog.imOriginal->ZoomMode(), zmFitToPage);
  EXPECT_DOUBLE_EQ(dialog.imPreview->EffectiveZoomPercent(), dialog.imOriginal->EffectiveZoomPercent());
}

// Without stored keys: grayscale, fit to page, and preview on the fly, which leaves the Preview
// button disabled and the depth slider hidden.
TEST_F(EffectsDialogTest, DefaultsWithoutStoredSettings) {
  TTestEffects dialog(nullptr, Ini.get());
  EXPECT_EQ(dialog.cbEffect->currentIndex(), 0);
  EXPECT_EQ(dialog.cbZoom->currentIndex(), 6);
  EXPECT_TRUE(dialog.cbOnTheFly->isChecked());
  EXPECT_FALSE(dialog.btPreview->isEnabled());
  EXPECT_TRUE(dialog.tbDepth->isHidden());
  EXPECT_EQ(dialog.windowTitle(), "Effekte");
}

// The keys are written before the dialog is constructed, because it reads them when it is built.
TEST_F(EffectsDialogTest, EffectsKeysRoundTrip) {
  const QString s = "Effects";
  Ini->WriteInteger(s, "Effect", 1);
  Ini->WriteInteger(s, "Zoom", 3);
  Ini->WriteBool(s, "OnTheFly", false);
  Ini->WriteInteger(s, "SepiaValue", 55);
  {
    TTestEffects dialog(nullptr, Ini.get());
    EXPECT_EQ(dialog.cbEffect->currentIndex(), 1);
    EXPECT_EQ(dialog.cbZoom->currentIndex(), 3);
    EXPECT_FALSE(dialog.cbOnTheFly->isChecked());
    // With on-the-fly off, the Preview button is the only way to refresh the preview, so it is
    // enabled.
    EXPECT_TRUE(dialog.btPreview->isEnabled());
    EXPECT_EQ(dialog.tbDepth->value(), 55);
    EXPECT_FALSE(dialog.tbDepth->isHidden());
    EXPECT_EQ(dialog.txDepth->text(), "&Alterungsgrad:");

    // Leaving sepia keeps its position; coming back restores it.
    dialog.tbDepth->setValue(70);
    EXPECT_EQ(dialog.txDepthValue->text(), "70");
    dialog.cbEffect->setCurrentIndex(0);
    // Leaving sepia writes the slider's position at once, not only when the dialog is destroyed.
    EXPECT_EQ(Ini->ReadInteger(s, "SepiaValue", 0), 70);
    EXPECT_TRUE(dialog.tbDepth->isHidden());
    dialog.tbDepth->setValue(5);  // hidden, not the sepia position
    dialog.cbEffect->setCurrentIndex(1);
    // The 5 set while grayscale was showing does not overwrite the sepia position.
    EXPECT_EQ(dialog.tbDepth->value(), 70);

    dialog.tbDepth->setValue(85);
    dialog.cbZoom->setCurrentIndex(4);
    dialog.cbOnTheFly->setChecked(true);
    EXPECT_FALSE(dialog.btPreview->isEnabled());
  }
  // Written when the dialog goes, with sepia still selected.
  EXPECT_EQ(Ini->ReadInteger(s, "Effect", -1), 1);
  EXPECT_EQ(Ini->ReadInteger(s, "Zoom", -1), 4);
  // The flag is stored as the string "1".
  EXPECT_EQ(Ini->ReadString(s, "OnTheFly", ""), "1");
  EXPECT_EQ(Ini->ReadInteger(s, "SepiaValue", -1), 85);
  // A new dialog reads back every value the destroyed one wrote.
  TTestEffects again(nullptr, Ini.get());
  EXPECT_EQ(again.tbDepth->value(), 85);
  EXPECT_EQ(again.cbZoom->currentIndex(), 4);
}

}  // namespace
