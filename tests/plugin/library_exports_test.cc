// The library shows the host its seven entry points and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace corvane::test {
namespace {

TEST(LibraryExports, DefinesTheSevenEntryPointsAndNoOtherSymbol) {
  ScratchDir dir;
  const ProgramResult nm =
      RunProgram("nm", {"--dynamic", "--defined-only", "--format=posix", LibraryPath().string()}, dir.path());
  ASSERT_EQ(nm.exit_code, 0) << nm.err;

  std::vector<std::string> defined;
  for (const std::string& line : Lines(nm.out)) {
    // "NAME TYPE VALUE SIZE"; versioned names carry "@VERSION".
    std::string name = line.substr(0, line.find(' '));
    name = name.substr(0, name.find('@'));
    if (!name.empty()) defined.push_back(name);
  }
  std::sort(defined.begin(), defined.end());
  EXPECT_EQ(defined, (std::vector<std::string>{"Close", "IOCTL", "Load", "Open", "Read", "Unload", "Write"})) << nm.out;

  for (const std::string& line : Lines(nm.out)) {
    // Each is a function (T: text section), not data.
    EXPECT_NE(line.find(" T "), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace corvane::test
