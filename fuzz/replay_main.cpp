// Replays a fuzz harness over seed files and folders (recursively), so that
// the normal build runs every harness on its corpus without libFuzzer. An
// input that takes longer than a user would wait fails the replay (with room
// for sanitizer builds and a busy machine). A seed path that is missing fails
// the replay unless --allow-missing comes first; then it is passed over, and a
// replay left without any seed reports itself skipped (77).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static bool replayFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto started = std::chrono::steady_clock::now();
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (seconds > 10) {
    std::fprintf(stderr, "%s took %.1f s\n", p.c_str(), seconds);
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  size_t count = 0;
  bool ok = true;
  int first = 1;
  const bool allowMissing = argc > 1 && std::string_view(argv[1]) == "--allow-missing";
  if (allowMissing) ++first;
  for (int i = first; i < argc; ++i) {
    fs::path arg(argv[i]);
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (auto it = fs::recursive_directory_iterator(arg, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) ok = replayFile(f) && ok, ++count;
    } else if (fs::is_regular_file(arg, ec)) {
      ok = replayFile(arg) && ok;
      ++count;
    } else if (allowMissing) {
      std::fprintf(stderr, "seed path missing, skipped: %s\n", argv[i]);
    } else {
      std::fprintf(stderr,
                   "seed path missing: %s (configure with -DNPL_TESTDATA_DIR=<folder>, or "
                   "-DNPL_ALLOW_MISSING_TESTDATA=ON to skip)\n",
                   argv[i]);
      ok = false;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  if (!ok) return 1;
  if (count == 0) {
    std::printf("no seed files found: skipped\n");
    return 77;
  }
  return 0;
}
