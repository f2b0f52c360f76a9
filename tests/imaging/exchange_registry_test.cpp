// The format registry: lookups by file name and bare extension, creation
// with the class defaults, the error for unregistered extensions, the
// registration order and concurrent reads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "tests/imaging/core_test_format.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // The suite registers the formats once. The second call in OrderFirstMatchAndCase shows that
  // repeating it adds nothing.
  static void SetUpTestSuite() { RegisterImageFormats(); }
};

// RegistryError returns the message of the EDozazaruError raised for name, or "no error" when
// creation succeeds.
std::string RegistryError(const std::string& name) {
  try {
    CreateGraphicByExtension(name);
  } catch (const EDozazaruError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST_F(RegistryTest, FindsJpegByNameAndBareExtension) {
  const TDibGraphicClass jpeg = GraphicClassOf<TJpegGraphic>();
  // Bare "jpg" and ".jpg" match as well as file names do, case is ignored, and the dot inside the
  // directory 2024.07 is not taken as the extension.
  for (const char* name : {"a.jpg", "A.JPG", "x.Jpeg", "jpg", ".jpg", "/photos/2024.07/IMG_1.JPG"})
    EXPECT_EQ(FindGraphicClass(name), jpeg) << name;
  // "dir.v2/photo" has its only dot in a directory, "a." has an empty extension, and "a.jpgx" must
  // not match by prefix.
  for (const char* name : {"a.bmp", "b.ico", "c.gif", "photo", "dir.v2/photo", "", "a.", "a.jpgx"})
    EXPECT_EQ(FindGraphicClass(name), nullptr) << name;
}

TEST_F(RegistryTest, CreatesTheClassWithItsDefaults) {
  std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension("holiday.JPEG");
  auto* jpeg = dynamic_cast<TJpegGraphic*>(g.get());
  ASSERT_NE(jpeg, nullptr);
  EXPECT_TRUE(jpeg->Empty());
  EXPECT_EQ(jpeg->SaveQuality, TJpegGraphic().SaveQuality);
  // Both temporaries live until the end of the expression, so different addresses show that each
  // call builds a new object.
  EXPECT_NE(CreateGraphicByExtension("a.jpg").get(), CreateGraphicByExtension("a.jpg").get());
}

TEST_F(RegistryTest, UnregisteredExtensionNamesTheDottedExtension) {
  EXPECT_EQ(RegistryError("C:/pics/a.bmp"), "Graphic files of .bmp format are not supported or not registered");
  // A bare name has no dotted extension, so the message holds an empty one between two spaces.
  EXPECT_EQ(RegistryError("bmp"), "Graphic files of  format are not supported or not registered");
  // The message keeps the caller's case.
  EXPECT_EQ(RegistryError("x.ICO"), "Graphic files of .ICO format are not supported or not registered");
}

TEST_F(RegistryTest, OrderFirstMatchAndCase) {
  // The extension is accepted with or without a dot. The first registration of an extension
  // answers every later lookup in any case.
  RegisterGraphicExtension(".tst", "Test file", GraphicClassOf<TTestGraphic>());
  RegisterGraphicExtension("TST", "Shadowed", GraphicClassOf<TJpegGraphic>());  // never found
  RegisterGraphicExtension("nul", "No class", nullptr);                         // ignored
  EXPECT_EQ(FindGraphicClass("frame.Tst"), GraphicClassOf<TTestGraphic>());
  EXPECT_EQ(FindGraphicClass("frame.nul"), nullptr);
  EXPECT_NE(dynamic_cast<TTestGraphic*>(CreateGraphicByExtension("x.tst").get()), nullptr);

  const std::vector<TGraphicExtension> all = RegisteredGraphicExtensions();
  // The formats' own registrations come first, in their fixed order.
  const std::vector<std::string> fixed = {"PPM", "PGM", "PBM", "TIF", "TIFF", "JPG", "JPEG",
                                          "PCX", "PCC", "DCX", "PNG", "TGA", "VST", "AFI"};
  // The list holds the fixed entries, TST and the shadowed JPEG entry, which is last. The nullptr
  // registration is not stored.
  ASSERT_GE(all.size(), fixed.size() + 2);
  for (size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(all[i].Extension, fixed[i]) << i;
  EXPECT_EQ(all[0].Description, "Portable Pixelmap");
  EXPECT_EQ(all[5].Description, "JPEG");
  EXPECT_STREQ(all[3].GraphicClass->ClassName, "TTiffGraphic");
  EXPECT_EQ(all[all.size() - 2].Extension, "TST");  // stored without the dot
  EXPECT_STREQ(all[all.size() - 2].GraphicClass->ClassName, "TTestGraphic");
  EXPECT_STREQ(all.back().GraphicClass->ClassName, "TJpegGraphic");

  RegisterImageFormats();  // a second start registers nothing twice
  EXPECT_EQ(RegisteredGraphicExtensions().size(), all.size());
}

// The result keeps the dot. A name that starts with a dot is all extension, and a trailing dot
// gives ".".
TEST(ExtractFileExtTest, LastDotOfTheLastComponent) {
  EXPECT_EQ(ExtractFileExt("/a/b.c.jpg"), ".jpg");
  EXPECT_EQ(ExtractFileExt("dir.v2/photo"), "");
  EXPECT_EQ(ExtractFileExt(".jpg"), ".jpg");
  EXPECT_EQ(ExtractFileExt("name."), ".");
  EXPECT_EQ(ExtractFileExt(""), "");
}

TEST_F(RegistryTest, ConcurrentLookupsWhileRegistering) {
  // Four readers look up jpg while this thread appends 200 registrations. Any wrong answer sets
  // the flag, which is checked after the joins.
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i)
        if (FindGraphicClass("p.jpg") != GraphicClassOf<TJpegGraphic>()) wrong = true;
    });
  for (int i = 0; i < 200; ++i) RegisterGraphicExtension("X" + std::to_string(i), "x", GraphicClassOf<TTestGraphic>());
  for (auto& r : readers) r.join();
  EXPECT_FALSE(wrong);
}
