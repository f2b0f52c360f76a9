// The rename rule: placeholders, their order, zero fill and the path parts.
#include <gtest/gtest.h>

#include "app/core/rename_rule.h"

namespace {

struct RuleCase {
  const char* Mask;
  int ZeroFill;
  const char* Path;
  qint64 Number;
  const char* Expected;
};

// Test names show the case, not the bytes (and addresses) of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << '"' << c.Mask << "\" fill " << c.ZeroFill << ' ' << c.Path << " #" << c.Number;
}

class RenameRuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RenameRuleTable, BuildsTheName) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(BuildNewName(QString::fromUtf8(c.Mask), c.ZeroFill, QString::fromUtf8(c.Path), c.Number),
            QString::fromUtf8(c.Expected))
      << c.Mask << " " << c.Path << " " << c.Number;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameRuleTable,
    ::testing::Values(
        RuleCase{"Urlaub_%n%e", 3, "/fotos/a.jpg", 1, "Urlaub_001.jpg"},
        RuleCase{"Urlaub_%n%e", 3, "/fotos/b.JPG", 2, "Urlaub_002.JPG"},
        // placeholders ignore letter case
        RuleCase{"%b-%N%E", 0, "/x/IMG_7.jpeg", 4, "IMG_7-4.jpeg"},
        RuleCase{"%F", 0, "/x/y.tif", 0, "y.tif"},
        // zero fill keeps the last digits, so names collide later
        RuleCase{"%n", 2, "/x/a.jpg", 99, "99"},
        RuleCase{"%n", 2, "/x/a.jpg", 100, "00"},
        RuleCase{"%n", 2, "/x/a.jpg", 101, "01"},
        RuleCase{"%n", 3, "/x/a.jpg", -5, "0-5"},  // the minus sign counts
        RuleCase{"%n", 0, "/x/a.jpg", 7, "7"},
        RuleCase{"%n", -2, "/x/a.jpg", 7, "7"},
        RuleCase{"%n", 4, "/x/a.jpg", 1234, "1234"},
        // no extension placeholder: no extension
        RuleCase{"%b_%n", 0, "/x/a.jpg", 3, "a_3"},
        // a name inserted by %f is expanded by the later steps too
        RuleCase{"%f", 0, "/x/foto%n.jpg", 12, "foto12.jpg"},
        RuleCase{"%f", 2, "/x/%b%e.jpg", 1, "%b%e.jpg.jpg"},
        // extension from the last dot; none without a dot
        RuleCase{"%b|%e", 0, "/x/a.b.c", 0, "a.b|.c"},
        RuleCase{"%b|%e", 0, "/x/noext", 0, "noext|"},
        RuleCase{"%b|%e", 0, "/x/.hidden", 0, "|.hidden"},
        // a dot in a folder name is not the extension
        RuleCase{"%b|%e", 0, "/x.d/noext", 0, "noext|"},
        RuleCase{"%b_klein%e", 0, "/x/a.jpg", 1, "a_klein.jpg"},
        RuleCase{"%n%e", 3, "/x/a.jpg", 5, "005.jpg"},
        RuleCase{"", 0, "/x/a.jpg", 1, ""},
        RuleCase{"%n", 0, "/x/a.jpg", 2147483648LL, "2147483648"},
        // umlauts stay as they are
        RuleCase{"Über_%b%e", 0, "/x/Straße.jpg", 1, "Über_Straße.jpg"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return "Case" + std::to_string(info.index); });

TEST(RenameRuleParts, FolderAndNameOfAPath) {
  EXPECT_EQ(FileNamePart("/a/b/c.jpg"), "c.jpg");
  EXPECT_EQ(FileNamePart("c.jpg"), "c.jpg");
  EXPECT_EQ(FolderPart("/a/b/c.jpg"), "/a/b");
  EXPECT_EQ(FolderPart("/c.jpg"), "/");
  EXPECT_EQ(FolderPart("c.jpg"), "");
  EXPECT_EQ(NameExtension("a.tar.gz"), ".gz");
  EXPECT_EQ(NameExtension("a"), "");
}

}  // namespace
