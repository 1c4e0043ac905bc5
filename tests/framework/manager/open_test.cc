// Open: the module information, the devices restored from the plug-in's own file, and the description.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "framework/host/host_interface.h"
#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

class OpenTest : public ManagerTest {
 protected:
  void WriteOwnFile(const std::string& text) { std::ofstream(OwnFilePath()) << text; }
  std::vector<std::string> Documents() const { return host_.Documents(kHostRecordDocument); }
};

TEST_F(OpenTest, WithoutAnOwnFileThePluginStartsEmpty) {
  manager_->Open();
  ASSERT_EQ(Documents().size(), 2u);
  EXPECT_NE(Documents()[0].find("<Modules>"), std::string::npos);
  EXPECT_EQ(Descriptions().size(), 1u);
  EXPECT_EQ(Descriptor().open_calls, 1);
  EXPECT_NE(OwnFile().find("<Devices ID=\"1638400\""), std::string::npos);
  EXPECT_TRUE(executor_->limits.empty());
}

TEST_F(OpenTest, AnUnreadableOwnFileCountsAsNone) {
  WriteOwnFile("<Tolm Delta=\"0\"><Devices ID=\"1638400\"><Device Number=\"1\" ipAddress=\"a\"/>");
  manager_->Open();
  EXPECT_EQ(Descriptions().size(), 1u);
  EXPECT_TRUE(devices_.created.empty());
}

TEST_F(OpenTest, AnOwnFileWithoutATolmRootSendsNoDescription) {
  WriteOwnFile("<Other/>");
  manager_->Open();
  EXPECT_EQ(Documents().size(), 1u);
  EXPECT_TRUE(Descriptions().empty());
}

TEST_F(OpenTest, DevicesOfTheOwnFileAreRestored) {
  WriteOwnFile(R"(<?xml ?><Tolm Delta="0"><Devices ID="1638400"><Device Number="1" ipAddress="a"/>)"
               R"(<Device Number="4" ipAddress="d"/></Devices><Devices ID="7"><Device Number="2" ipAddress="x"/>)"
               R"(</Devices></Tolm>)");
  manager_->Open();
  // Every Device element counts toward the limits, whatever its Devices element's ID.
  EXPECT_EQ(executor_->limits, (std::vector<std::uint64_t>{6, 4096}));
  EXPECT_EQ(scheduler_.limits, (std::vector<std::uint64_t>{6, 4096}));
  using Created = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(devices_.created, (Created{{1, 0}, {4, 3}}));
  EXPECT_EQ(devices_.device(4)->config_origin, ConfigMode::kFromOwnFile);
  // Once for the change, once more by Open.
  ASSERT_EQ(Descriptions().size(), 2u);
  EXPECT_NE(Descriptions()[1].find(R"(<Device Number="4" Address="d" />)"), std::string::npos);
  EXPECT_NE(OwnFile().find(R"(<Device Number="4" Address="d" Stored="1" />)"), std::string::npos);
}

TEST_F(OpenTest, TheExecutorReportsErrorsAsTextThroughTheHost) {
  manager_->Open();
  ASSERT_TRUE(executor_->error_reporter);
  host_.Clear();
  executor_->error_reporter("Error '100% %s' processing HTTP response.");
  const auto logs = host_.Records(kHostRecordLog);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].data, std::string("Error '100% %s' processing HTTP response.") + '\0');
  EXPECT_EQ(logs[0].record.value, kLogError);
}

}  // namespace
}  // namespace corvane::test
