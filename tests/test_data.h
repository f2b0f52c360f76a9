// Access to the public test images beside the repository; a test that needs
// them calls NPL_REQUIRE_TESTDATA(). A missing folder fails that test with the
// place it was looked for, unless the build allows it to be missing
// (NPL_ALLOW_MISSING_TESTDATA), so a run never passes with them left out.
// Their MANIFEST.tsv lists every file with what is known of it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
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

// One row of MANIFEST.tsv.
struct ManifestEntry {
  std::string path;    // relative to testdataDir(), e.g. "tga/pillow/x.tga"
  std::string status;  // "valid", "broken", "broken-metadata", ...
  std::string kind;    // what the file holds, e.g. "8 bpp x 3, 2 pages"
  std::string note;
  int width = 0, height = 0;  // 0 where the manifest has "-"
  std::filesystem::path file() const { return testdataDir() / path; }
};

// The rows whose path starts with prefix (every row for an empty one), in
// the manifest's order. Columns are found by the names of its first line.
inline std::vector<ManifestEntry> manifestEntries(std::string_view prefix = {}) {
  std::vector<ManifestEntry> rows;
  std::ifstream in(testdataDir() / "MANIFEST.tsv");
  // Every cell, an empty last one (a row without a note) too.
  const auto cells = [](const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line)
      if (c == '\t') out.emplace_back();
      else out.back().push_back(c);
    return out;
  };
  std::string line;
  if (!std::getline(in, line)) return rows;
  const std::vector<std::string> names = cells(line);
  const auto column = [&](std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return names.size();
  };
  const size_t path = column("path"), status = column("status"), kind = column("kind"), note = column("note"),
               width = column("width"), height = column("height");
  for (size_t c : {path, status, kind, note, width, height})
    if (c == names.size()) {
      ADD_FAILURE() << "MANIFEST.tsv lacks one of the columns path, status, width, height, kind, note";
      return rows;
    }
  while (std::getline(in, line)) {
    const std::vector<std::string> f = cells(line);
    if (f.size() < names.size() || f[path].rfind(prefix, 0) != 0) continue;
    ManifestEntry e;
    e.path = f[path];
    e.status = f[status];
    e.kind = f[kind];
    e.note = f[note];
    e.width = std::atoi(f[width].c_str());
    e.height = std::atoi(f[height].c_str());
    rows.push_back(e);
  }
  return rows;
}
}  // namespace npl_test

#define NPL_REQUIRE_TESTDATA()                                                  \
  do {                                                                          \
    if (!npl_test::haveTestdata()) {                                            \
      if (NPL_ALLOW_MISSING_TESTDATA) GTEST_SKIP() << npl_test::missingTestdataMessage(); \
      FAIL() << npl_test::missingTestdataMessage();                             \
    }                                                                           \
  } while (0)
