#include "framework/store/safe_xml_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xml_file_sides.h"

namespace {

namespace fs = std::filesystem;
using corvane::test::SaveOutcome;
using corvane::test::TinyXml2Side;
using corvane::test::TinyXmlSide;

// <Tolm Generation="g"> with `items` children whose text names the generation, so that a document cut
// anywhere, or one of another generation, never passes for this one.
std::string Document(long generation, int items = 3) {
  std::string xml = "<?xml ?><Tolm Generation=\"" + std::to_string(generation) + "\">";
  for (int i = 0; i < items; ++i) {
    xml += "<Device Number=\"" + std::to_string(i) + "\">generation " + std::to_string(generation) + " device " +
           std::to_string(i) + " ................................................</Device>";
  }
  return xml + "</Tolm>";
}

// The generation named by a loaded document's root, or -1.
long GenerationOf(const std::string& xml) {
  const std::string key = "<Tolm Generation=\"";
  const std::size_t at = xml.find(key);
  return at == std::string::npos ? -1 : std::strtol(xml.c_str() + at + key.size(), nullptr, 10);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs body in a forked child and returns what it returned. The child cannot disturb the test process's
// limits, identity or files beyond the ones it is handed.
std::string RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const std::string result = body();
    const ssize_t ignored = write(fds[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char chunk[256];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof(chunk))) > 0;) result.append(chunk, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

template <typename Side>
class SafeXmlFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Searchable by all, so that a child without privileges can reach the read-only directory inside.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    file_ = (dir_ / "corvane.xml").string();
    pending_ = file_ + ".pending";
  }

  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  // The file holds the generation, complete, and nothing is pending.
  void ExpectSettled(long generation) {
    EXPECT_EQ(Side::Load(file_), Side::Reprint(Document(generation)));
    EXPECT_FALSE(fs::exists(pending_));
  }

  fs::path dir_;
  std::string file_;
  std::string pending_;
};

using Sides = testing::Types<TinyXmlSide, TinyXml2Side>;
class SideNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, TinyXmlSide> ? "TinyXml" : "TinyXml2";
  }
};
TYPED_TEST_SUITE(SafeXmlFileTest, Sides, SideNames);

TYPED_TEST(SafeXmlFileTest, SaveWritesTheIndentedDocumentAndLeavesNoPendingFile) {
  const SaveOutcome outcome = TypeParam::Save(this->file_, Document(1));
  EXPECT_TRUE(outcome.saved) << outcome.error_text;
  EXPECT_EQ(outcome.error_code, 0);

  const std::string text = ReadFile(this->file_);
  EXPECT_EQ(text.rfind("<?xml ?>\n<Tolm Generation=\"1\">\n    <Device Number=\"0\">generation 1", 0), 0u) << text;
  EXPECT_EQ(text.find('\0'), std::string::npos);
  this->ExpectSettled(1);

  EXPECT_TRUE(TypeParam::Save(this->file_, Document(2)).saved);
  this->ExpectSettled(2);
}

TYPED_TEST(SafeXmlFileTest, LoadPrefersACompletePendingCopyAndPromotesIt) {
  struct Case {
    const char* name;
    std::optional<std::string> target;
    std::optional<std::string> pending;
    std::optional<long> loaded;  // the generation loaded, or none
    bool pending_stays;
  };
  const std::string cut = Document(9).substr(0, Document(9).size() / 2);
  const Case cases[] = {
      {"only the pending copy", std::nullopt, Document(2), 2, false},
      {"pending copy newer than the file", Document(1), Document(2), 2, false},
      {"pending copy cut short", Document(1), cut, 1, true},
      {"pending copy empty", Document(1), "", 1, true},
      {"pending copy without a root element", Document(1), "<?xml ?>\n", 1, true},
      {"only the file", Document(1), std::nullopt, 1, false},
      {"neither", std::nullopt, std::nullopt, std::nullopt, false},
      {"only a broken pending copy", std::nullopt, cut, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(this->file_);
    fs::remove(this->pending_);
    if (c.target) WriteFile(this->file_, *c.target);
    if (c.pending) WriteFile(this->pending_, *c.pending);

    const std::optional<std::string> loaded = TypeParam::Load(this->file_);
    if (c.loaded) {
      EXPECT_EQ(loaded, TypeParam::Reprint(Document(*c.loaded)));
      EXPECT_EQ(ReadFile(this->file_), Document(*c.loaded));
    } else {
      EXPECT_EQ(loaded, std::nullopt);
    }
    EXPECT_EQ(fs::exists(this->pending_), c.pending_stays);
  }
}

TYPED_TEST(SafeXmlFileTest, SaveIntoAReadOnlyDirectoryIsACreateError) {
  const fs::path locked = this->dir_ / "locked";
  fs::create_directory(locked);
  const std::string file = (locked / "corvane.xml").string();
  WriteFile(file, Document(1));
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  // Root writes anywhere: the child gives up root first, so that the directory's mode is what stops it.
  const std::string reply = RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("cannot drop root");
    const SaveOutcome outcome = TypeParam::Save(file, Document(2));
    return std::string(outcome.saved ? "saved" : "failed") + "|" + std::to_string(outcome.error_code) + "|" +
           outcome.error_text;
  });

  EXPECT_EQ(reply, "failed|" + std::to_string(TypeParam::kFileErrorCode) + "|create error 13 - Permission denied");
  EXPECT_EQ(ReadFile(file), Document(1));
  EXPECT_FALSE(fs::exists(file + ".pending"));
}

TYPED_TEST(SafeXmlFileTest, AFailingWriteKeepsTheOldFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> in_child;  // runs in the saving process before it saves
    std::string error;
  };
  const Case cases[] = {
      // A full disk: the pending name leads to a device that refuses every byte.
      {"disk full", [&] { fs::create_symlink("/dev/full", this->pending_); }, [] {},
       "write error 28 - No space left on device"},
      // A file size limit: the first bytes land, then the file may not grow.
      {"file too large", [] {},
       [] {
         signal(SIGXFSZ, SIG_IGN);
         rlimit limit{};
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = 4096;
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       "write error 27 - File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TypeParam::Save(this->file_, Document(1)).saved);
    c.arrange();

    const std::string reply = RunInChild([&] {
      c.in_child();
      const SaveOutcome outcome = TypeParam::Save(this->file_, Document(2, 500));
      return std::string(outcome.saved ? "saved" : "failed") + "|" + std::to_string(outcome.error_code) + "|" +
             outcome.error_text;
    });

    EXPECT_EQ(reply, "failed|" + std::to_string(TypeParam::kFileErrorCode) + "|" + c.error);
    this->ExpectSettled(1);
    EXPECT_TRUE(fs::exists("/dev/full"));
  }
}

TYPED_TEST(SafeXmlFileTest, AFailedRenameKeepsTheOldFileAndTheCompletePendingCopy) {
  // A directory in the file's place cannot be renamed over.
  fs::create_directory(this->file_);
  fs::create_directory(fs::path(this->file_) / "occupied");

  const SaveOutcome outcome = TypeParam::Save(this->file_, Document(3));

  EXPECT_FALSE(outcome.saved);
  EXPECT_EQ(outcome.error_code, TypeParam::kFileErrorCode);
  EXPECT_EQ(outcome.error_text, "Failed to rename .xml.pending to .xml file 21 - Is a directory");
  EXPECT_TRUE(fs::is_directory(this->file_));
  EXPECT_EQ(TypeParam::Reprint(ReadFile(this->pending_)), TypeParam::Reprint(Document(3)));
}

// A save killed at any moment, over and over, leaves a file that loads, and holds the newest generation that
// was reported saved or the one after it, complete.
TYPED_TEST(SafeXmlFileTest, AKilledSaveLeavesTheOldOrTheNewContent) {
  constexpr int kRounds = 20;
  constexpr int kItems = 4000;  // about 400 kB, so that a write takes a while
  const std::size_t size = Document(0, kItems).size();
  ASSERT_TRUE(TypeParam::Save(this->file_, Document(0, kItems)).saved);

  long newest = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (long generation = newest + 1;; ++generation) {
        if (!TypeParam::Save(this->file_, Document(generation, kItems)).saved) _exit(1);
        if (write(fds[1], "s", 1) != 1) _exit(1);
      }
    }
    close(fds[1]);

    // Let a few saves finish, then strike at once, or in the middle of a write: once the pending copy has
    // grown to a chosen share, or, should the file itself ever be written in place, once it is that short.
    long saved = 0;
    char byte;
    for (int i = 0; i < round % 3; ++i) saved += read(fds[0], &byte, 1) == 1 ? 1 : 0;
    if (round % 2 == 1) {
      const std::size_t share = size * static_cast<std::size_t>(1 + round % 7) / 8;
      for (int polls = 0; polls < 1'000'000; ++polls) {
        struct stat info {};
        if (stat(this->pending_.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) >= share) break;
        if (stat(this->file_.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) < share) break;
      }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
    for (ssize_t n; (n = read(fds[0], &byte, 1)) == 1;) saved += n;
    close(fds[0]);

    const std::optional<std::string> loaded = TypeParam::Load(this->file_);
    ASSERT_TRUE(loaded.has_value());
    const long generation = GenerationOf(*loaded);
    EXPECT_GE(generation, newest + saved);
    EXPECT_LE(generation, newest + saved + 1);
    EXPECT_EQ(*loaded, TypeParam::Reprint(Document(generation, kItems)));
    newest = generation;
  }
}

// Threads that save and load one file, documents of different sizes, take turns: every save succeeds and
// every load finds one complete document.
TYPED_TEST(SafeXmlFileTest, ThreadsUsingOneFileTakeTurns) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  const auto items = [](long generation) { return static_cast<int>(20 + 120 * (generation / 100)); };
  ASSERT_TRUE(TypeParam::Save(this->file_, Document(0, items(0))).saved);

  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  std::vector<std::vector<std::string>> faults(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const long mine = t * 100 + round;
        const SaveOutcome saved = TypeParam::Save(this->file_, Document(mine, items(mine)));
        if (!saved.saved) faults[t].push_back("save: " + saved.error_text);
        const std::optional<std::string> loaded = TypeParam::Load(this->file_);
        const long generation = loaded ? GenerationOf(*loaded) : -1;
        if (!loaded || *loaded != TypeParam::Reprint(Document(generation, items(generation))))
          faults[t].push_back("load of round " + std::to_string(round));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(faults, std::vector<std::vector<std::string>>(kThreads));
  EXPECT_FALSE(fs::exists(this->pending_));
}

}  // namespace
