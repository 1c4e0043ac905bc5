/*
 * Builds a manager around fake collaborators, feeds it messages as a host would, and reads the
 * outcome from the captured host records. Post only queues, while Configure and Command also make
 * the manager process its queue.
 */
#include "support/manager_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "framework/manager/msg.h"

namespace corvane::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool FakeExecutor::Perform() {
  ++performs;
  if (on_perform) on_perform();
  return perform_result;
}

ManagerTest::ManagerTest() {
  Descriptor().config_file = OwnFilePath().string();
  auto executor = std::make_unique<FakeExecutor>();
  // The raw pointer is taken before the move empties the unique_ptr.
  executor_ = executor.get();
  manager_ = std::make_unique<ipManager>(std::move(executor), scheduler_);
}

// buffers_ is declared after manager_ and would be destroyed before it, so the manager is ended
// here while the texts that messages point into still exist.
ManagerTest::~ManagerTest() { manager_.reset(); }

const void* ManagerTest::Post(int id, const std::string& text, std::uint32_t address) {
  // A deque does not move its elements when it grows at the end, so earlier addresses stay valid.
  // In a growing vector, short strings would move along with their inline characters.
  const std::string& buffer = buffers_.emplace_back(text);
  manager_->post(new Msg(id, buffer.data(), static_cast<std::uint32_t>(buffer.size()), address));
  return buffer.data();
}

void ManagerTest::Configure(const std::string& text) {
  PostConfig(text);
  manager_->processmsgs();
}

void ManagerTest::Command(const std::string& text) {
  PostCommand(text);
  manager_->processmsgs();
}

int ManagerTest::Releases(const void* data) const {
  int count = 0;
  for (const CapturedRecord& r : host_.Records(kHostRecordRelease))
    if (r.record.data == reinterpret_cast<std::uintptr_t>(data)) ++count;
  return count;
}

std::vector<std::string> ManagerTest::Descriptions() const {
  std::vector<std::string> out;
  for (const std::string& document : host_.Documents(kHostRecordDocument))
    if (document.find("<Modules>") == std::string::npos) out.push_back(document);
  return out;
}

std::string ManagerTest::OwnFile() const {
  std::ifstream in(OwnFilePath());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DevicesDocument(const std::string& devices, int delta) {
  return "<Tolm Delta=\"" + std::to_string(delta) + "\"><Devices ID=\"1638400\">" + devices + "</Devices></Tolm>";
}

}  // namespace corvane::test
