// Access to the public test images beside the repository; a test that needs
// them calls NPL_REQUIRE_TESTDATA() and is skipped when they are absent.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <gtest/gtest.h>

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
}  // namespace npl_test

#define NPL_REQUIRE_TESTDATA()                                                              \
  do {                                                                                      \
    if (!npl_test::haveTestdata())                                                          \
      GTEST_SKIP() << "public test images not found at " << npl_test::testdataDir().string(); \
  } while (0)
