// Project information, version record and the about boxes.
#include "components/about_box.h"
#include "components/project_info.h"

#include "components/dialog_placement.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "tests/components/dialog_driver.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using npl_test::DriveDialog;

namespace {

// Expects the minor number padded to two digits ("05", while "37" and "123" stay as they are) and
// the build added as ".build" only when it is nonzero. A release candidate is the exception: its
// build becomes the RC number, so {1, 5, 2, rtReleaseCandidate} gives "1.05 RC2", and a zero build
// gives just "1.05 RC".
TEST(ProjectInfo, VersionText) {
  struct Case { quint16 major, minor, build; TNorbelReleaseType release; const char* text; };
  const Case cases[] = {
      {1, 37, 0, rtFinalRelease, "1.37"},      {1, 5, 2, rtFinalRelease, "1.05.2"},
      {1, 5, 3, rtBetaRelease, "1.05.3 beta"}, {1, 5, 0, rtBetaRelease, "1.05 beta"},
      {1, 5, 4, rtAlphaRelease, "1.05.4 alpha"}, {1, 5, 0, rtAlphaRelease, "1.05 alpha"},
      {1, 5, 2, rtReleaseCandidate, "1.05 RC2"}, {1, 5, 0, rtReleaseCandidate, "1.05 RC"},
      {1, 123, 0, rtFinalRelease, "1.123"},    {0, 0, 0, rtFinalRelease, "0.00"},
  };
  // A fresh object for each row, so no setter from an earlier row can leak into the next one.
  for (const Case& c : cases) {
    TKxProjectInfo info;
    info.SetVersionMajor(c.major);
    info.SetVersionMinor(c.minor);
    info.SetVersionBuild(c.build);
    info.SetVersionRelease(c.release);
    EXPECT_EQ(info.GetVersionText(), c.text);
  }
}

// Expects homepage + "/vercheck.php?product=" + ident + "&version=" + major.minor, with the minor
// padded as in the version text. The homepage is used exactly as stored, with no scheme added. For
// example, "host/sub", "x", 2, 100 gives "host/sub/vercheck.php?product=x&version=2.100".
TEST(ProjectInfo, UpdateAddress) {
  struct Case { const char* homepage; const char* ident; quint16 major, minor; const char* url; };
  const Case cases[] = {
      {"www.norbel.example", "kxpxlum", 1, 5, "www.norbel.example/vercheck.php?product=kxpxlum&version=1.05"},
      {"www.norbel.example", "kxpxlum", 1, 37, "www.norbel.example/vercheck.php?product=kxpxlum&version=1.37"},
      {"host/sub", "x", 2, 100, "host/sub/vercheck.php?product=x&version=2.100"},
  };
  for (const Case& c : cases) {
    TKxProjectInfo info;
    info.SetProjectHomepage(c.homepage);
    info.SetProjectIdent(c.ident);
    info.SetVersionMajor(c.major);
    info.SetVersionMinor(c.minor);
    EXPECT_EQ(info.GetUpdateURL(), c.url);
  }
  // A default-constructed object carries the homepage and support address that the later tests
  // rely on.
  TKxProjectInfo defaults;
  EXPECT_EQ(defaults.ProjectHomepage(), "www.norbel.example");
  EXPECT_EQ(defaults.SupportEMail(), "support@norbel.example");
}

TEST(ProjectInfo, LinksOpenInTheBrowser) {
  QStringList opened;
  // The opener records each URL in place of launching a program, and it does so for as long as it
  // is in scope.
  TScopedUrlOpener opener([&](const QUrl& u) { opened << u.toString(); });
  TKxProjectInfo info;
  info.SetProjectIdent("kxpxlum");
  info.SetVersionMajor(1);
  info.SetVersionMinor(37);
  info.OpenHomepage();
  info.CheckForUpdate();
  EXPECT_EQ(opened, QStringList({"http://www.norbel.example",
                                 "http://www.norbel.example/vercheck.php?product=kxpxlum&version=1.37"}));
}

// Only the keys present in the "Project" section replace the defaults. SupportHomepage is not
// written to the file, so it keeps its default.
TEST(ProjectInfo, LinkSettingsReplaceThePlaceholders) {
  QTemporaryDir dir;
  TkxIniFile ini(dir.filePath("p.ini"));
  ini.WriteString("Project", "Homepage", "pixalume.example.org");
  ini.WriteString("Project", "SupportEMail", "hilfe@example.org");
  TKxProjectInfo info;
  info.ReadLinkSettings(ini);
  EXPECT_EQ(info.ProjectHomepage(), "pixalume.example.org");
  EXPECT_EQ(info.SupportEMail(), "hilfe@example.org");
  EXPECT_EQ(info.SupportHomepage(), "www.norbel.example");
}

// Expects "." as the separator whenever the text has one, and "," otherwise. At most four fields
// are made, and any rest goes into the last field ("1.2.3.4.5" gives "4.5"). Blanks are kept ("
// 10"). Missing fields on the right stay empty. Text with no separator at all gives
// InfoNotAvailable in all four fields.
TEST(VersionInfo, SplitFileVersion) {
  const QString na = TkxVersionInfo::InfoNotAvailable();
  struct Case { QString text; QStringList parts; };
  const Case cases[] = {
      {"1.37.0.0", {"1", "37", "0", "0"}},
      {"1.37", {"1", "37", "", ""}},  // filled from the left
      {"2, 10, 0, 1", {"2", " 10", " 0", " 1"}},
      {"1.2.3.4.5", {"1", "2", "3", "4.5"}},
      {"1,2.3", {"1,2", "3", "", ""}},  // "." wins over ","
      {"137", {na, na, na, na}},
      {"", {na, na, na, na}},
  };
  for (const Case& c : cases) {
    QString a, b, r, d;
    TkxVersionInfo::SplitFileVersion(c.text, a, b, r, d);
    EXPECT_EQ(QStringList({a, b, r, d}), c.parts) << c.text.toStdString();
  }
}

// With UseVersionInfo on, Loaded takes major, minor and build from the record's FileVersion and
// the project name from its ProductName. Any part that is empty or not a number keeps the stored
// value. For example, "1.37" has no third field, so the build stays 9. "eins.zwei" keeps 4, 5 and
// 9 from the stored values.
TEST(VersionInfo, BuiltInRecordAndLoading) {
  TkxVersionInfo built;
  EXPECT_EQ(built.FileVersion(), "1.37.0.0");
  EXPECT_EQ(built.ProductName(), "norbelPixaLume");

  // record is std::nullopt for the case that passes no record at all.
  struct Case { const char* what; std::optional<TkxVersionRecord> record; quint16 major, minor, build; QString name; };
  TkxVersionRecord commas;
  commas.FileVersion = "2, 10, 0, 1";
  TkxVersionRecord twoParts;
  twoParts.FileVersion = "1.37";
  twoParts.ProductName = "norbelPixaLume";
  TkxVersionRecord words;
  words.FileVersion = "eins.zwei";
  const Case cases[] = {
      {"built-in", BuiltInVersionRecord(), 1, 37, 0, "norbelPixaLume"},
      {"commas and blanks", commas, 2, 10, 0, "Stored"},
      {"two parts", twoParts, 1, 37, 9, "norbelPixaLume"},
      {"no numbers", words, 4, 5, 9, "Stored"},
      {"no record", std::nullopt, 4, 5, 9, "Stored"},
  };
  for (const Case& c : cases) {
    TKxProjectInfo info;
    // These stored values (4.5.9, "Stored") are the fallback that each row expects whenever the
    // record does not supply a part.
    info.SetProjectName("Stored");
    info.SetVersionMajor(4);
    info.SetVersionMinor(5);
    info.SetVersionBuild(9);
    info.SetUseVersionInfo(true);
    info.Loaded(c.record);
    EXPECT_EQ(info.VersionMajor(), c.major) << c.what;
    EXPECT_EQ(info.VersionMinor(), c.minor) << c.what;
    EXPECT_EQ(info.VersionBuild(), c.build) << c.what;
    EXPECT_EQ(info.ProjectName(), c.name) << c.what;
    // Loaded is also expected to set the message dialog caption to the resulting project name.
    EXPECT_EQ(MessageDialogCaption(), c.name) << c.what;
  }
}

// ------------------------------------------------------------ about boxes

TKxProjectInfo ThisProgram() {
  // Loaded() is called without a record. The tests below expect version 1.37 and the name
  // norbelPixaLume, which are the built-in record's values.
  TKxProjectInfo info;
  info.SetProjectIdent("kxpxlum");
  info.SetAboutDialogStyle(adVersion3);
  info.SetUseVersionInfo(true);
  info.Loaded();
  return info;
}

// The caption is "Info über <name>", or "Programminformation" when the name is empty. A name
// starting with "norbel" is split across txName1 and txName2; any other name shows "Software" in
// txName2. The update link is expected to be visible only when an ident is set, because the update
// URL needs the ident.
TEST(AboutBox, Style3Captions) {
  struct Case { QString name, ident, caption, name2; bool update; };
  const Case cases[] = {
      {"norbelPixaLume", "kxpxlum", "Info über norbelPixaLume", "PixaLume", true},
      {"Other", "kxpxlum", "Info über Other", "Software", true},  // design caption of the second name part
      {"", "kxpxlum", "Programminformation", "Software", true},
      {"norbelPixaLume", "", "Info über norbelPixaLume", "PixaLume", false},
  };
  for (const Case& c : cases) {
    TKxProjectInfo info = ThisProgram();
    info.SetProjectName(c.name);
    info.SetProjectIdent(c.ident);
    bool seen = false;
    // The answerer receives the request in place of a user and ends it with mrOk. seen proves that
    // ShowAbout actually went through it.
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      seen = true;
      auto* box = qobject_cast<TwNorbelAboutV3*>(r.Dialog);
      EXPECT_NE(box, nullptr);
      // Returns early when the cast fails, so the member checks below never dereference a null
      // pointer.
      if (!box) return DialogAnswer{mrOk};
      EXPECT_EQ(r.Kind, TDialogKind::About);
      EXPECT_EQ(box->windowTitle(), c.caption);
      EXPECT_EQ(box->txName1->text(), "norbel");
      EXPECT_EQ(box->txName2->text(), c.name2);
      EXPECT_EQ(box->txVersion->text(), "Version 1.37");
      EXPECT_EQ(box->txEMail->text(), "support@norbel.example");
      EXPECT_EQ(box->txUrl->text(), "www.norbel.example");
      EXPECT_EQ(box->txCheckUpdate->text(), "prüfen ob eine neuere Version vorliegt");
      EXPECT_EQ(box->txCheckUpdate->isVisibleTo(box), c.update);
      EXPECT_EQ(box->txUpdate->isVisibleTo(box), c.update);
      EXPECT_EQ(box->btOk->text(), "Ok");
      EXPECT_EQ(box->txName1->font().family(), AboutBoxFontFamily());
      // 48 pixels, made smaller only where a substitute font would not fit the band.
      EXPECT_LE(box->txName1->font().pixelSize(), 48);
      // txName2 must start after txName1 ends and must not reach past the box's 440-pixel width.
      EXPECT_GE(box->txName2->x(), box->txName1->x() + box->txName1->width());
      EXPECT_LE(box->txName2->x() + box->txName2->width(), 440);
      EXPECT_TRUE(box->txEMail->isVisibleTo(box));
      EXPECT_TRUE(box->txVersion->isVisibleTo(box));
      EXPECT_EQ(box->txVersion->font().pixelSize(), 13);
      // The box has a fixed size. The placement test below uses the same 440x310 figures.
      EXPECT_EQ(box->size(), QSize(440, 310));
      return DialogAnswer{mrOk};
    });
    info.ShowAbout();
    EXPECT_TRUE(seen) << c.name.toStdString();
  }
}

// Styles 1 and 2 are expected to use a plain message request with the caption and the version
// text. An unknown style (7) is expected to show no dialog at all.
TEST(AboutBox, OtherStylesCaptions) {
  for (int style : {adVersion1, adVersion2}) {
    TKxProjectInfo info = ThisProgram();
    info.SetAboutDialogStyle(style);
    // The script has no scripted answers and mrOk as its default, and it records every request
    // made while it is in scope.
    TDialogScript script({}, mrOk);
    info.ShowAbout();
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Caption, "Info über norbelPixaLume");
    EXPECT_EQ(script.Requests()[0].Text, "Version 1.37");
  }
  TKxProjectInfo none = ThisProgram();
  none.SetAboutDialogStyle(7);
  TDialogScript script({}, mrOk);
  none.ShowAbout();
  EXPECT_TRUE(script.Requests().empty());
}

TEST(AboutBox, PlacedBesideItsOwnerInsideTheWorkArea) {
  // The work area is 40 pixels shorter than the screen, so clamping must use the work area and not
  // the screen.
  const QRect work(0, 0, 1024, 728);
  struct Case { const char* what; QRect owner; QPoint expected; };
  // The box goes to the owner's top-left plus (50, 50): (100, 80) gives (150, 130). For the second
  // owner that point would be (950, 650), which lets the box pass the edges. It is therefore
  // clamped to 1024-440-50 = 534 and 728-310-50 = 368.
  const Case cases[] = {
      {"50 right of and below the owner", QRect(100, 80, 600, 400), QPoint(150, 130)},
      {"kept 50 from the right and bottom edges", QRect(900, 600, 100, 100), QPoint(1024 - 440 - 50, 728 - 310 - 50)},
  };
  TScopedWorkArea area(work, QRect(0, 0, 1024, 768));
  for (const Case& c : cases) {
    QWidget owner;
    owner.setGeometry(c.owner);
    TKxProjectInfo info = ThisProgram();
    info.SetOwner(&owner);
    TDialogScript script({}, mrOk);
    info.ShowAbout();
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Position, c.expected) << c.what;
  }
  // AboutBoxPosition is given the already offset point (950, 650) from the second case and clamps
  // it to the same (534, 368).
  EXPECT_EQ(AboutBoxPosition(QPoint(950, 650), QSize(440, 310), work), QPoint(534, 368));
}

TEST(AboutBox, KeysAndLinks) {
  QStringList opened;
  TScopedUrlOpener opener([&](const QUrl& u) { opened << u.toString(); });
  TKxProjectInfo info = ThisProgram();
  // show() runs ShowAbout modally and returns a fixed 0. The result is never checked here, only
  // leftOpen.
  npl_test::DrivenResult r = DriveDialog([&] { info.ShowAbout(); return 0; }, [](QDialog* d) {
    // The static_cast relies on ThisProgram choosing style 3, which makes the dialog a
    // TwNorbelAboutV3.
    auto* box = static_cast<TwNorbelAboutV3*>(d);
    QTest::mouseClick(box->txEMail, Qt::LeftButton);
    QTest::mouseClick(box->txUrl, Qt::LeftButton);
    QTest::mouseClick(box->txCheckUpdate, Qt::LeftButton);
    // Return is sent to the focus widget, as a real key press would be, and it must close the box.
    // leftOpen shows that it did.
    npl_test::PressKey(d, Qt::Key_Return);
  });
  EXPECT_FALSE(r.leftOpen);
  EXPECT_EQ(opened, QStringList({"mailto:support@norbel.example", "http://www.norbel.example",
                                 "http://www.norbel.example/vercheck.php?product=kxpxlum&version=1.37"}));
  // The same info object is shown a second time, and Escape alone must close the box.
  r = DriveDialog([&] { info.ShowAbout(); return 0; }, [](QDialog* d) { npl_test::PressKey(d, Qt::Key_Escape); });
  EXPECT_FALSE(r.leftOpen);
}

// Without a browser (or mail program) xdg-open ends with status 3: the
// address and what to set up are said in German.
TEST(AboutBox, AddressThatNoProgramOpensIsSaid) {
  // A fake xdg-open that always exits with status 3 is put first on PATH. OpenUrl should then
  // report the failure through a message request.
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  QFile fake(bin.filePath("xdg-open"));
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("#!/bin/sh\nexit 3\n");
  fake.close();
  fake.setPermissions(fake.permissions() | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  // The fake's folder is prepended, so it is found before any system xdg-open.
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
  const struct {
    QString url;
    QString setUp;
  } cases[] = {{"http://www.norbel.example/vercheck.php?product=kxpxlum&version=1.37", "einen Standard-Webbrowser"},
               {"mailto:support@norbel.example", "ein Standard-Mailprogramm"}};
  for (const auto& c : cases) {
    TDialogScript script({}, mrOk);
    OpenUrl(QUrl(c.url));
    (void)QTest::qWaitFor([&] { return !script.Requests().empty(); }, 20000);
    ASSERT_EQ(script.Requests().size(), 1u) << c.url.toStdString();
    EXPECT_EQ(script.Requests()[0].Headline, "Adresse nicht geöffnet");
    // The text is the URL plus a fixed explanation, followed by what to set up. The "mailto:" case
    // names a mail program and the http case names a web browser.
    EXPECT_EQ(script.Requests()[0].Text,
              c.url + " konnte nicht geöffnet werden: xdg-open endete mit Status 3 (auf diesem Rechner ist kein "
                      "Programm für diese Aufgabe eingerichtet). Richten Sie in den Einstellungen des Desktops " +
                  c.setUp + " ein.");
  }
  qputenv("PATH", path);
}

}  // namespace
