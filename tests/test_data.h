// Access to the public test images beside the repository; a test that needs
// them calls NPL_REQUIRE_TESTDATA(). A missing folder fails that test with the
// place it was looked for, unless the build allows it to be missing
// (NPL_ALLOW_MISSING_TESTDATA), so a run never passes with them left out.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <gtest/gtest.h>

#ifndef NPL_ALLOW_MISSING_TESTDATA
#define NPL_ALLOW_MISSING_TESTDATA 0
#endif

namespace npl_test {
inline std::filesystem::path testdataDir() {
  if (const char* env = std::getenv("NPL_TESTDATA_DIR"); env && *env) return env;
#ifdef NPL_TESTDATA_DIR
  return NPL_TESTDATA_DIR;
#else
  return {};
#endif
}
inline bool haveTestdata() {
  std::error_code ec;
  return !testdataDir().empty() && std::filesystem::is_directory(testdataDir(), ec);
}
inline std::string missingTestdataMessage() {
  return "public test images not found at \"" + testdataDir().string() +
         "\" (configure with -DNPL_TESTDATA_DIR=<folder>, or -DNPL_ALLOW_MISSING_TESTDATA=ON to skip)";
}
}  // namespace npl_test

#define NPL_REQUIRE_TESTDATA()                                                  \
  do {                                                                          \
    if (!npl_test::haveTestdata()) {                                            \
      if (NPL_ALLOW_MISSING_TESTDATA) GTEST_SKIP() << npl_test::missingTestdataMessage(); \
      FAIL() << npl_test::missingTestdataMessage();                             \
    }                                                                           \
  } while (0)
