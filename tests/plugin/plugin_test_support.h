// What the end-to-end tests share: where the built library and host are, a scratch working directory, a
// child-process runner and a thread count.
#ifndef CORVANE_TESTS_PLUGIN_PLUGIN_TEST_SUPPORT_H_
#define CORVANE_TESTS_PLUGIN_PLUGIN_TEST_SUPPORT_H_

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace corvane::test {

// The build folder, from CORVANE_BUILD_DIR (set by CTest); empty when unset.
std::filesystem::path BuildDir();
std::filesystem::path LibraryPath();  // libcorvane.so in the build folder
std::filesystem::path HostPath();     // corvane-host in the build folder

// A fresh directory that is the working directory for its lifetime: the plug-in keeps its own file in the
// working directory. Removed, and the previous working directory restored, by the destructor.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file in the directory and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

struct ProgramResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs the program (looked up in PATH when it has no slash) with the arguments in the given directory and waits for it.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory);

std::vector<std::string> Lines(const std::string& text);

// The threads of this process (their ids in /proc/self/task) that are not among the earlier ones. Threads
// that ended before can only leave the list, so a thread that ends meanwhile never shows as new.
std::set<int> NewThreads(const std::set<int>& earlier);
std::set<int> Threads();
// The same once a thread just joined has left /proc, which may lag the join by a moment.
std::set<int> NewThreadsAfterJoin(const std::set<int>& earlier);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_PLUGIN_PLUGIN_TEST_SUPPORT_H_
