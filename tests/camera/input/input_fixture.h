// What the video-input tests share: a configuration connection whose queued requests a test reads, host XML
// in and out, and an input on a real device with the test program's fake implementation.
#ifndef CORVANE_TESTS_CAMERA_INPUT_INPUT_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_INPUT_INPUT_FIXTURE_H_

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/device/device.h"
#include "camera/fake_input_impl.h"
#include "camera/input/input.h"
#include "camera/request_queue.h"

namespace corvane::input_test {

using test::RequestQueue;

// The one element of an XML text; the test fails on a text that does not parse.
class Xml {
 public:
  explicit Xml(const std::string& text) {
    document_.Parse(text.c_str());
    EXPECT_FALSE(document_.Error()) << text << ": " << document_.ErrorDesc();
  }
  const TiXmlElement& root() const { return *document_.RootElement(); }
  // The root's first child element of that name.
  const TiXmlElement& child(const char* name) const { return *document_.RootElement()->FirstChildElement(name); }

 private:
  TiXmlDocument document_;
};

// The element and its children as compact XML.
inline std::string Print(const TiXmlNode& node) {
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  node.Accept(&printer);
  return printer.Str();
}

// A camera answer built by name.
inline CameraParams Answer(std::initializer_list<std::pair<const std::string, std::string>> items) {
  return CameraParams(items);
}

// An implementation that logs the calls of the input's own making: "SetName <name>", "Disconnect <0|1>",
// "SetReconnectTime" and, from its destructor, "deleted". The log outlives it.
struct RecordingImpl final : IInputImpl {
  explicit RecordingImpl(std::vector<std::string>& calls) : log(&calls) {}
  ~RecordingImpl() { log->push_back("deleted"); }
  std::int32_t PrepareSelect(fd_set*, fd_set*, fd_set*) override { return -1; }
  std::int32_t HandleSelect(fd_set*, fd_set*, fd_set*) override { return 0; }
  bool IsConnected() override { return false; }
  void Disconnect(bool stamp) override { log->push_back(stamp ? "Disconnect 1" : "Disconnect 0"); }
  void Reconnect() override {}
  std::int32_t Configure(CHTTPConfigConnection*, const CameraParams&, bool*, const std::string&) override { return 1; }
  void SetName(const std::string& value) override { log->push_back("SetName " + value); }
  void SetReconnectTime(std::time_t) override { log->push_back("SetReconnectTime"); }
  std::string GetCapabilityList() override { return "0,5"; }
  void RequestStream(bool, bool, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool,
                     CHTTPConfigConnection*) override {}
  void Service(std::time_t, CHTTPConfigConnection*) override {}
  void OnMotion(bool, std::time_t, std::uint16_t) override {}

  std::vector<std::string>* log;
};

// A device (number 3) whose input (0, 0) the test drives, and a connection for the requests.
class InputFixture : public ::testing::Test {
 protected:
  InputFixture() { test::FakeInputImpls::Reset(); }
  ~InputFixture() override { test::FakeInputImpls::Reset(); }

  CInput& Input(std::uint32_t channel = 0, std::uint32_t stream = 0) { return *device.GetInput(channel, stream); }
  // Builds the input's fake implementation from an answer of an RTSP-era camera.
  test::FakeInputImpl& Implement(CInput& input) {
    bool changed = false;
    input.CreateImplementation(&requests, Answer({{"capability_api_httpversion", "0301"}}), &changed, "IP8131");
    requests.Take();
    return *test::FakeInputImpls::Of(input);
  }

  CDevice device{3};
  RequestQueue requests;
};

}  // namespace corvane::input_test

#endif  // CORVANE_TESTS_CAMERA_INPUT_INPUT_FIXTURE_H_
