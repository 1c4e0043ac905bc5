// A streaming implementation that streams nothing, for the camera tests: it records what the input and the
// device ask of it, and answers as the test sets it up.
//
// This test program's CreateInputImpl makes one of these for every request (kind recorded), unless
// FakeInputImpls::refuse is set. The fakes made since the last Reset are listed, oldest first, and kept alive
// so that a test can still read what a released one was asked.
#ifndef CORVANE_TESTS_CAMERA_FAKE_INPUT_IMPL_H_
#define CORVANE_TESTS_CAMERA_FAKE_INPUT_IMPL_H_

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "camera/input/input.h"
#include "camera/input/input_impl_factory.h"

namespace corvane::test {

struct FakeInputImpl final : IInputImpl {
  FakeInputImpl(CInput& owner, InputImplKind kind) : owner(&owner), kind(kind) {}

  std::int32_t PrepareSelect(fd_set*, fd_set*, fd_set*) override {
    ++prepare_calls;
    return descriptor;
  }
  std::int32_t HandleSelect(fd_set*, fd_set*, fd_set*) override {
    ++handle_calls;
    return 0;
  }
  bool IsConnected() override { return connected; }
  void Disconnect(bool stamp) override { disconnects.push_back(stamp); }
  void Reconnect() override { ++reconnects; }
  std::int32_t Configure(CHTTPConfigConnection*, const CameraParams& params, bool* changed,
                         const std::string& model) override {
    ++configures;
    last_model = model;
    last_params = params;
    if (changes && changed != nullptr) *changed = true;
    return configure_result;
  }
  void SetName(const std::string& value) override { name = value; }
  void SetReconnectTime(std::time_t) override { ++reconnect_times; }
  std::string GetCapabilityList() override { return "5"; }
  void RequestStream(bool stream_request, bool output_command, std::int32_t number, std::int32_t, std::int32_t,
                     std::int32_t action, bool on, CHTTPConfigConnection*) override {
    requests.push_back({stream_request, output_command, number, action, on});
  }
  void Service(std::time_t, CHTTPConfigConnection*) override { ++services; }
  void OnMotion(bool state, std::time_t, std::uint16_t) override { motions.push_back(state); }

  struct Request {
    bool stream_request;
    bool output_command;
    std::int32_t number;
    std::int32_t action;
    bool on;
  };

  CInput* owner;
  InputImplKind kind;
  // Answers.
  bool connected = false;
  std::int32_t configure_result = 1;
  bool changes = false;
  std::int32_t descriptor = -1;
  // Records.
  int prepare_calls = 0;
  int handle_calls = 0;
  int services = 0;
  int reconnects = 0;
  int reconnect_times = 0;
  int configures = 0;
  std::vector<bool> disconnects;
  std::vector<bool> motions;
  std::vector<Request> requests;
  std::string name;
  std::string last_model;
  CameraParams last_params;
};

struct FakeInputImpls {
  static std::vector<boost::shared_ptr<FakeInputImpl>>& made();
  // The fake that the input holds now, or null.
  static FakeInputImpl* Of(const CInput& input);
  static void Reset();
  static inline bool refuse = false;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_FAKE_INPUT_IMPL_H_
