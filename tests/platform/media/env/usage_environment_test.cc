/*
 * Checks the text log of a usage environment: pieces streamed into it are joined into lines at
 * each newline, and only the newest lines are kept, each cut to a maximum length. The fixture
 * builds a fresh scheduler and environment for each test, and the tests read the log back through
 * text().
 */
#include "platform/media/env/usage_environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/env/task_scheduler.h"

namespace {

class UsageEnvironmentTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the scheduler still exists while the environment is
  // reclaimed.
  ~UsageEnvironmentTest() override { env_->reclaim(); }

  std::vector<std::string> Lines() const { return {env_->text().begin(), env_->text().end()}; }

  std::unique_ptr<FdSetTaskScheduler> scheduler_{FdSetTaskScheduler::createNew()};
  UsageEnvironment* env_ = BasicUsageEnvironment::createNew(*scheduler_);
};

TEST_F(UsageEnvironmentTest, TextWrittenInPiecesMakesLines) {
  EXPECT_EQ(&env_->taskScheduler(), scheduler_.get());
  *env_ << "Redirected "
        << "to https"
        << "\n"
        << "two\nthree" << nullptr << " and more\n\n";
  // The null pointer adds nothing, so "three" and " and more" join; the second of the last two
  // newlines makes the empty line.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Redirected to https", "two", "three and more", ""}));
}

TEST_F(UsageEnvironmentTest, KeepsTheLastLinesEachCut) {
  for (int i = 0; i < 40; ++i) *env_ << ("line " + std::to_string(i) + "\n").c_str();
  ASSERT_EQ(env_->text().size(), UsageEnvironment::kKeptLines);
  EXPECT_EQ(env_->text().front(), "line " + std::to_string(40 - UsageEnvironment::kKeptLines));
  EXPECT_EQ(env_->text().back(), "line 39");

  // Six times the limit arrives without a newline, yet it ends as one cut line.
  const std::string endless(3 * UsageEnvironment::kMaxLineBytes, 'x');
  *env_ << endless.c_str() << endless.c_str() << "\nafter\n";
  ASSERT_EQ(env_->text().size(), UsageEnvironment::kKeptLines);
  EXPECT_EQ(env_->text()[env_->text().size() - 2], std::string(UsageEnvironment::kMaxLineBytes, 'x'));
  EXPECT_EQ(env_->text().back(), "after");
}

}  // namespace
