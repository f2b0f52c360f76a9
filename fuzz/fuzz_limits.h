// The limits every harness runs under, as a user would accept them for one
// photo: one second and 512 MB per input (libFuzzer's -timeout and
// -rss_limit_mb, unless given on the command line). The harnesses keep the
// program's own image cap, so that the cost of a hostile header shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What loaded is written again only up to this size: the writers' cost
// follows the image, which the reader has already paid for.
inline bool SmallEnoughToWrite(int Width, int Height) { return int64_t(Width) * Height <= int64_t(4) << 20; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> added;
  static std::vector<char*> args;
  bool timeout = false, rss = false;
  for (int i = 1; i < *argc; ++i) {
    timeout = timeout || std::strncmp((*argv)[i], "-timeout=", 9) == 0;
    rss = rss || std::strncmp((*argv)[i], "-rss_limit_mb=", 14) == 0;
  }
  if (!timeout) added.emplace_back("-timeout=1");
  if (!rss) added.emplace_back("-rss_limit_mb=512");
  args.assign(*argv, *argv + *argc);
  for (std::string& a : added) args.push_back(a.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}
