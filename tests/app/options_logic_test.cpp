// The options dialog's logic without a window: send-to entries, the mail
// default, tool parts and the slide interval's limits.
#include "app/core/options_logic.h"
#include "platform/db/hidden_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder holds plain files, one file whose name starts with a dot, one file marked hidden
// through MarkHidden, and a subfolder; only the three plain visible files may be listed.
TEST(OptionsLogic, SendToEntriesAreThePlainVisibleFilesOfTheFolderOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"b.desktop", "E-Mail-Empfänger", ".hidden-file", "a.sh", "versteckt.sh"}) {
    QFile f(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QDir(dir.path()).mkdir("Ordner");
  ASSERT_TRUE(MarkHidden(dir.filePath("versteckt.sh")));
  // The expected order puts the capitalised "E-Mail-Empfänger" ahead of "a.sh" and "b.desktop",
  // and the folder "Ordner" and both hidden files are left out.
  EXPECT_EQ(ListSendToEntries(dir.path()), QStringList({"E-Mail-Empfänger", "a.sh", "b.desktop"}));
  // No folder is no listing of any other folder.
  EXPECT_TRUE(ListSendToEntries("").isEmpty());
  // A path that does not exist gives an empty list, the same as an empty path.
  EXPECT_TRUE(ListSendToEntries(dir.filePath("fehlt")).isEmpty());
}

// Cases are tried in order: exact name, then the name ignoring letter case
// ("e-mail-empfänger.DESKTOP" finds index 1), then the name without its last extension ("mail.sh"
// finds "mail.sh.bak"); no match and the empty name give -1.
TEST(OptionsLogic, StoredSendToEntryIsFoundByFullNameThenWithoutExtension) {
  const QStringList entries{"Drucker.desktop", "E-Mail-Empfänger.desktop", "mail.sh.bak"};
  struct Case {
    const char* stored;
    int index;
  } cases[] = {
      {"E-Mail-Empfänger", 1},         {"e-mail-empfänger.DESKTOP", 1}, {"Drucker.desktop", 0},
      {"mail.sh", 2},                  {"Fax", -1},                     {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindSendToEntry(entries, QString::fromUtf8(c.stored)), c.index) << c.stored;
  // The exact name at index 1 wins over the match without extension at index 0, so a full-name
  // match is looked for across all entries first.
  EXPECT_EQ(FindSendToEntry({"E-Mail-Empfänger.sh", "E-Mail-Empfänger"}, "E-Mail-Empfänger"), 1);
  EXPECT_EQ(SendToEntryCaption("E-Mail-Empfänger.desktop"), "E-Mail-Empfänger");
  // A name made only of a leading dot and text keeps its whole text as caption rather than
  // becoming empty.
  EXPECT_EQ(SendToEntryCaption(".profile"), ".profile");
}

TEST(OptionsLogic, ToolPartsAndSlideInterval) {
  EXPECT_EQ(JoinToolEntry("Bild", "/usr/bin/view", "\"%f\""), "Bild|/usr/bin/view|\"%f\"");
  // A "|" inside a part would break the "title|program|parameters" split, so it is refused; an
  // empty part is allowed.
  EXPECT_FALSE(IsValidToolPart("a|b"));
  EXPECT_TRUE(IsValidToolPart(""));
  // Milliseconds are cut to whole seconds and held to 1..90: 7999 gives 7, 0 and -1000 give 1, and
  // 3600000 gives 90.
  for (auto [ms, seconds] : {std::pair{7000, 7}, {7999, 7}, {0, 1}, {-1000, 1}, {90000, 90}, {3600000, 90}})
    EXPECT_EQ(SlideSecondsFromInterval(ms), seconds) << ms;
  // The reverse cuts the fraction before clamping: 12.9 gives 12000, 0.0 is raised to 1000, and
  // 500.0 is held to 90000.
  for (auto [seconds, ms] : {std::pair{12.0, 12000}, {12.9, 12000}, {0.0, 1000}, {500.0, 90000}})
    EXPECT_EQ(SlideIntervalFromSeconds(seconds), ms) << seconds;
}

// ".JPG" ticks the first item regardless of letter case, while ".jpeg" alone ticks nothing and
// ".png" ticks the third.
TEST(OptionsLogic, FileTypeItemsAreTickedByTheirFirstExtensionOnly) {
  EXPECT_EQ(FileTypeChecksFor({".JPG"}), (TFileTypeChecks{true, false, false}));
  EXPECT_EQ(FileTypeChecksFor({".jpeg", ".png"}), (TFileTypeChecks{false, false, true}));
  EXPECT_EQ(FileTypeChecksFor({".bmp"}), (TFileTypeChecks{false, true, false}));
}

}  // namespace
