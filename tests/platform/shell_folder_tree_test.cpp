#include "platform/shell/shell_folder_tree.h"

#include "base/file_name_text.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace {

TEST(ShellFolderTree, BrowsesSelectsAndLetsTheApplicationRefuse) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/one/.hidden")));
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/two")));
  ShellFolderTree tree;
  QSignalSpy changed(&tree, &ShellFolderTree::folderChanged);
  ASSERT_TRUE(tree.browseTo(dir.path() + QStringLiteral("/one")));
  EXPECT_EQ(tree.selectedPath(), dir.path() + QStringLiteral("/one"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(tree.indexOfPath(dir.path() + QStringLiteral("/one/.hidden")).isValid());

  bool refuse = true;
  QStringList asked;
  QObject::connect(&tree, &ShellFolderTree::folderChanging, [&](const QString& from, const QString& to, bool* allow) {
    asked << from + QStringLiteral(" -> ") + to;
    *allow = !refuse;
  });
  EXPECT_FALSE(tree.browseTo(dir.path() + QStringLiteral("/two")));
  EXPECT_EQ(tree.selectedPath(), dir.path() + QStringLiteral("/one"));
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(asked.size(), 1);
  refuse = false;
  EXPECT_TRUE(tree.browseTo(dir.path() + QStringLiteral("/two")));
  EXPECT_EQ(tree.selectedPath(), dir.path() + QStringLiteral("/two"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(tree.browseTo(dir.path() + QStringLiteral("/missing")));

  tree.setNodeTextHook([](const QString& path, const QString& text) {
    return path.endsWith(QStringLiteral("/two")) ? text + QStringLiteral(" (Urlaub)") : text;
  });
  EXPECT_EQ(tree.indexOfPath(dir.path() + QStringLiteral("/two")).data().toString(), QStringLiteral("two (Urlaub)"));
}

// A folder whose name is no UTF-8 (Latin-1 bytes from an old stick) shows
// under its parent beside the others, is browsed to and expanded by its
// bytes, and one made or removed outside is seen on the next look.
TEST(ShellFolderTree, FoldersWhoseNamesAreNoUtf8ShowAndOpen) {
  QTemporaryDir dir;
  const QString parent = dir.path() + QStringLiteral("/Stick");
  const QString odd = parent + QLatin1Char('/') + FileNameText("d\xE4\xFC");
  ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/Fotos")));
  ASSERT_EQ(::mkdir(NativeFileName(odd).constData(), 0755), 0);
  ASSERT_EQ(::mkdir(NativeFileName(odd + QStringLiteral("/innen")).constData(), 0755), 0);
  ShellFolderTree tree;
  const QModelIndex folder = tree.indexOfPath(parent);
  ASSERT_TRUE(folder.isValid());
  // What the view asks when the folder is opened.
  if (tree.model()->canFetchMore(folder)) tree.model()->fetchMore(folder);
  QStringList shown;
  for (int row = 0; row < tree.model()->rowCount(folder); ++row) shown << tree.model()->index(row, 0, folder).data().toString();
  EXPECT_EQ(shown, QStringList({FileNameText("d\xE4\xFC"), QStringLiteral("Fotos")}));
  ASSERT_TRUE(tree.browseTo(odd + QStringLiteral("/innen")));
  EXPECT_EQ(tree.selectedPath(), odd + QStringLiteral("/innen"));
  EXPECT_EQ(tree.pathOfIndex(tree.indexOfPath(odd)), odd);
  // Made outside after the parent was read: found when asked for.
  const QString later = parent + QLatin1Char('/') + FileNameText("\xF6\xDF");
  ASSERT_EQ(::mkdir(NativeFileName(later).constData(), 0755), 0);
  EXPECT_TRUE(tree.indexOfPath(later).isValid());
  EXPECT_TRUE(tree.browseTo(later));
  EXPECT_EQ(tree.selectedPath(), later);
  std::error_code ignored;
  std::filesystem::remove_all(NativePath(parent), ignored);
}

TEST(ShellFolderTree, ReadOnlyRefusesRenaming) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/a")));
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/b")));
  ShellFolderTree tree;
  const QModelIndex a = tree.indexOfPath(dir.path() + QStringLiteral("/a"));
  ASSERT_TRUE(a.isValid());
  // Renaming onto an existing folder never replaces it, and says so.
  QSignalSpy failed(&tree, &ShellFolderTree::renameFailed);
  EXPECT_FALSE(tree.model()->setData(a, QStringLiteral("b")));
  EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/a")).exists());
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed[0][1].toString(), QStringLiteral("Der Ordner \"a\" kann nicht in \"b\" umbenannt werden: "
                                                    "Eine Datei oder ein Ordner dieses Namens ist schon vorhanden."));
  tree.setReadOnly(true);
  EXPECT_FALSE(tree.model()->flags(a) & Qt::ItemIsEditable);
  EXPECT_FALSE(tree.model()->setData(a, QStringLiteral("c")));
  tree.setReadOnly(false);
  EXPECT_TRUE(tree.model()->setData(a, QStringLiteral("c")));
  EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/c")).exists());
}

// Among thousands of sibling folders the node texts (with their description
// lookups) are asked for the rows on screen only: opening the folder and the
// first End cost the same as among a few dozen.
TEST(ShellFolderTree, ManySubfoldersAskForTheTextsOfPaintedNodesOnly) {
  QTemporaryDir dir;
  const int count = 3000;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Fotos/Ordner %1").arg(i, 5, 10, QLatin1Char('0'))));
  ShellFolderTree tree;
  tree.resize(260, 320);
  QSet<QString> asked;
  int calls = 0;
  const QString parent = dir.path() + QStringLiteral("/Fotos");
  tree.setNodeTextHook([&](const QString& path, const QString& text) {
    if (path.startsWith(parent + u'/')) {
      ++calls;
      asked.insert(path);
    }
    return text;
  });
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  ASSERT_TRUE(tree.browseTo(parent));
  tree.setFocus();
  QTest::keyClick(&tree, Qt::Key_Plus);
  // The proxy sorts while the folder fills in: its indexes do not last.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree.model()->rowCount(tree.indexOfPath(parent)) == count; }, 20000));
  QTest::qWait(50);
  const int rows = tree.viewport()->height() / std::max(1, tree.visualRect(tree.indexOfPath(parent)).height());
  // A few repaints while the model fills the folder in; never every row.
  EXPECT_LT(asked.size(), 8 * rows) << "expanding asked for " << asked.size() << " of " << count << " folders";
  asked.clear();
  calls = 0;
  QTest::keyClick(&tree, Qt::Key_End);
  QTest::qWait(50);
  EXPECT_LT(asked.size(), 3 * rows) << "End asked for " << asked.size() << " of " << count << " folders";
  EXPECT_LT(calls, 10 * rows);
  // Typing a name that none has searches the names, not every description.
  ASSERT_TRUE(tree.browseTo(parent + QStringLiteral("/Ordner 00010")));
  QTest::qWait(50);
  asked.clear();
  QTest::keyClicks(&tree, QStringLiteral("q"));
  QTest::qWait(50);
  EXPECT_LT(asked.size(), 3 * rows) << "typing asked for " << asked.size() << " of " << count << " folders";
}

}  // namespace
