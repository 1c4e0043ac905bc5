/*
 * Feeds camera answers, host values and addresses to CInput and ImageSetting and checks the state,
 * requests and events that result. Most tests take an input from the fixture's device, so inputs
 * of one test share that device, its address options and its largest resolution.
 * CreateImplementation is the usual way in: it picks and builds an implementation on the first
 * answer and configures the same one on later answers. The fake implementation shows which calls
 * arrived, while RecordingImpl is put in by hand where the order of disconnecting and deletion
 * matters. The InputRules and InputImageSetting tests need no device.
 */
#include "camera/input/input.h"

#include <gtest/gtest.h>

#include <limits>

#include "camera/input/input_fixture.h"
#include "support/host_capture.h"

namespace corvane::input_test {
namespace {

using test::FakeInputImpl;
using test::FakeInputImpls;

// The address option outranks the API version: "onefw" gives RTSP even at 0100, "legacy" gives the
// old kind even at 0302. Without an option the version decides, with 0300 still legacy and 0301
// the first RTSP value in the table. A missing or non-numeric version counts as legacy.
TEST_F(InputFixture, ImplementationKindFromOptionAndApiVersion) {
  const struct Case {
    const char* address;
    const char* version;  // null: the camera does not name its API
    std::optional<InputImplKind> kind;
  } cases[] = {
      {"cam#support=onefw", "0100", InputImplKind::kRtsp},
      {"cam#support=legacy", "0302", InputImplKind::kLegacy},
      {"cam", "0300", InputImplKind::kLegacy},
      {"cam", "0301", InputImplKind::kRtsp},
      {"cam", nullptr, InputImplKind::kLegacy},
      {"cam", "30100", InputImplKind::kRtsp},  // its first four characters: 3010
      {"cam", "abc", InputImplKind::kLegacy},
      {"cam#support=onefw now", "0100", InputImplKind::kRtsp},  // the option up to its first blank
      {"cam#support= legacy", "0302", InputImplKind::kRtsp},    // a leading blank ends it at once
      {"cam#support=Legacy", "0302", InputImplKind::kRtsp},     // names are exact
  };
  for (const Case& c : cases) {
    // A null version is shown as "-", because appending a null char pointer to a string is
    // undefined.
    SCOPED_TRACE(c.address + std::string(" ") + (c.version ? c.version : "-"));
    // The options object belongs to the device and is parsed again for each row, so an option must
    // not survive into the next one: the plain "cam" with 0301 expects RTSP although "legacy" was
    // parsed two rows earlier.
    device.address_options().Parse(c.address);
    // A new input per row is needed because an input keeps the implementation it already has; a
    // reused one would show the first row's kind throughout.
    CInput input(&device, 0, 0, &device.address_options(), &device.largest_resolution(), "", "", "IP8131");
    CameraParams answer;
    if (c.version != nullptr) answer["capability_api_httpversion"] = c.version;
    bool changed = false;
    input.CreateImplementation(&requests, answer, &changed, "IP8131");
    ASSERT_NE(FakeInputImpls::Of(input), nullptr);
    EXPECT_EQ(FakeInputImpls::Of(input)->kind, *c.kind);
  }
}

TEST_F(InputFixture, ImplementationIsNamedConfiguredAndKept) {
  test::HostCapture host;
  CInput& first = Input(0, 0);
  CInput& second = Input(0, 1);
  // The names are set before anything is built, since both the fake's name and the construction
  // log line are expected to carry them.
  first.name = "IP8131 1";
  second.name = "IP8131 1";
  FakeInputImpl& fake = Implement(first);
  Implement(second);
  EXPECT_EQ(fake.name, "IP8131 1");
  EXPECT_EQ(fake.configures, 1);
  EXPECT_EQ(fake.last_model, "IP8131");
  // The construction is reported once per channel, by its first stream.
  EXPECT_EQ(host.Logs(), (std::vector<std::string>{"(IP8131 1) Constructed using RtspInputImpl."}));

  // The fake's result and its change flag must come back through CreateImplementation. The answer
  // is empty, which for a new input would mean the legacy kind, yet the existing RTSP
  // implementation stays in use.
  fake.configure_result = 0;
  fake.changes = true;
  bool changed = false;
  EXPECT_EQ(first.CreateImplementation(&requests, Answer({}), &changed, "IP8132"), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(FakeInputImpls::Of(first), &fake);  // the same implementation, configured again
  EXPECT_EQ(fake.configures, 2);
  EXPECT_EQ(fake.last_model, "IP8132");
}

TEST_F(InputFixture, WithoutImplementationEverythingIsInert) {
  // The flag is static rather than a member of one fake, so it has to be set before
  // CreateImplementation asks for an implementation.
  FakeInputImpls::refuse = true;
  CInput& input = Input();
  bool changed = false;
  EXPECT_EQ(input.CreateImplementation(&requests, Answer({{"capability_api_httpversion", "0301"}}), &changed, "m"), 0);
  EXPECT_FALSE(input.impl);
  // With no implementation, -1 stands for "no descriptor" and 0 for "nothing handled". The null
  // sets are fine here because nothing gets as far as using them.
  EXPECT_EQ(input.PrepareSelect(nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(input.HandleSelect(nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(input.IsConnected());
  input.Disconnect(true);
  input.Reconnect();
  input.RequestStream(true, false, 0, 1, 2, 3, true, &requests);
  input.Service(100, &requests);
  input.OnMotion(true, 100, 0);
  EXPECT_TRUE(requests.Take().empty());
}

TEST_F(InputFixture, ForwardersReachTheImplementation) {
  CInput& input = Input();
  FakeInputImpl& fake = Implement(input);
  fake.descriptor = 17;
  fake.connected = true;
  EXPECT_EQ(input.PrepareSelect(nullptr, nullptr, nullptr), 17);
  // The result 0 is the same as without an implementation, so only the handle_calls count below
  // shows that the call got through.
  EXPECT_EQ(input.HandleSelect(nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(input.IsConnected());
  input.Reconnect();
  input.Service(100, &requests);
  input.OnMotion(true, 100, 5);
  // The 9 occurs once among these arguments, so the check on action cannot pass by picking up a
  // neighbouring number.
  input.RequestStream(false, true, 2, 1, 2, 9, true, &requests);
  input.Disconnect(true);
  EXPECT_EQ(fake.prepare_calls, 1);
  EXPECT_EQ(fake.handle_calls, 1);
  EXPECT_EQ(fake.reconnects, 1);
  EXPECT_EQ(fake.services, 1);
  EXPECT_EQ(fake.motions, std::vector<bool>{true});
  ASSERT_EQ(fake.requests.size(), 1U);
  EXPECT_TRUE(fake.requests[0].output_command);
  EXPECT_EQ(fake.requests[0].action, 9);
  EXPECT_EQ(fake.disconnects, std::vector<bool>{true});
}

TEST_F(InputFixture, NewCredentialsReleaseTheImplementationAfterDisconnecting) {
  CInput& input = Input();
  std::vector<std::string> calls;
  // The log is local while the input lives on in the fixture's device. The implementation must
  // therefore be released inside the test body, or its destructor would write to a vector that is
  // already gone.
  input.impl = boost::shared_ptr<IInputImpl>(new RecordingImpl(calls));
  input.SetCredentials("root", "secret", 8080);
  EXPECT_EQ(calls, (std::vector<std::string>{"Disconnect 0", "deleted"}));
  EXPECT_FALSE(input.impl);
  EXPECT_EQ(input.user, "root");
  EXPECT_EQ(input.password, "secret");
  EXPECT_EQ(input.httpPort, 8080U);

  Implement(input);  // the next answer builds a new one
  EXPECT_NE(FakeInputImpls::Of(input), nullptr);
}

TEST_F(InputFixture, DestructionDisconnectsAndDeletesTheImplementation) {
  auto input = std::make_unique<CInput>(&device, 2, 1, &device.address_options(), &device.largest_resolution(), "u",
                                        "p", "IP8131");
  // The name counts channels from one, so channel 2 becomes "IP8131 3", while channelId, audio and
  // ptz keep the zero-based 2. The stream number goes into channelId.context.
  EXPECT_EQ(input->name, "IP8131 3");
  EXPECT_EQ(input->channelId.kind, 2);
  EXPECT_EQ(input->channelId.device, 3);
  EXPECT_EQ(input->channelId.channel, 2);
  EXPECT_EQ(input->channelId.context, 1);
  EXPECT_EQ(input->audio.index, 2U);
  EXPECT_EQ(input->audio.deviceNumber, 3U);
  EXPECT_EQ(input->ptz.channel, 2U);
  EXPECT_EQ(input->motionWindows[19].index, 19);
  EXPECT_EQ(input->privacyMask.isMotion, 0);
  std::vector<std::string> calls;
  input->impl = boost::shared_ptr<IInputImpl>(new RecordingImpl(calls));
  // An explicit reset is needed because calls was declared after input and would be destroyed
  // first at the end of the test, before the destructor logs to it.
  input.reset();
  // Deleted through the control block, as the concrete type, after it was told to disconnect.
  EXPECT_EQ(calls, (std::vector<std::string>{"Disconnect 0", "deleted"}));
}

TEST_F(InputFixture, FrameRatesAreBoundedWhateverTheCameraSays) {
  CInput& input = Input();
  const std::int32_t table[] = {1, 2, 3, 5, 8, -1};
  // The table ends at -1 and the second argument is an inclusive upper limit: with 4, the rates 5
  // and 8 are dropped.
  input.AddFrameRateTable(table, 4);
  EXPECT_EQ(input.frameRates, (std::set<int>{1, 2, 3}));
  // A range whose start lies above its end adds nothing.
  input.AddFrameRateRange(5, 4);
  EXPECT_EQ(input.frameRates, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(input.MaxFrameRate(), 3);

  input.frameRates.clear();
  // Rates are kept within 1 to 1000, whatever the limits passed in. This range adds just 998, 999
  // and 1000, and the next one, starting at the smallest integer, adds 1 and 2.
  input.AddFrameRateRange(998, std::numeric_limits<std::int32_t>::max());
  input.AddFrameRateRange(std::numeric_limits<std::int32_t>::min(), 2);
  const std::int32_t wide[] = {999, 1000, 1001, 2000000, -1};
  input.AddFrameRateTable(wide, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(input.frameRates, (std::set<int>{1, 2, 998, 999, 1000}));
  EXPECT_EQ(input.MaxFrameRate(), 1000);

  // A forced rate other than zero wins over the collected ones, here 12 over 1000. With neither,
  // the result is 1 and not 0.
  input.forcedFrameRate = 12;
  EXPECT_EQ(input.MaxFrameRate(), 12);
  input.forcedFrameRate = 0;
  input.frameRates.clear();
  EXPECT_EQ(input.MaxFrameRate(), 1);
}

TEST_F(InputFixture, StreamCapabilitiesAndTheSharedLargestResolution) {
  CInput& first = Input(0, 0);
  CInput& second = Input(0, 1);
  // The first argument selects the form of the map key: with 2 it is the second argument as text,
  // "3", and with 4 it is the size, "640x480".
  first.AddStreamCapability(2, 3, 352, 240, true, "", 30);
  first.AddStreamCapability(2, 3, 352, 288, false, "cif", 25);  // the same key: overwritten
  first.AddStreamCapability(4, 0, 640, 480, true, "", 30);
  ASSERT_EQ(first.resolutions.size(), 2U);
  const ResolutionEntry& cif = first.resolutions.at("3");
  EXPECT_EQ(cif.height, 288);
  EXPECT_EQ(cif.flag, 0);
  EXPECT_EQ(cif.cameraValue, "cif");
  EXPECT_EQ(cif.maxFrameRate, 25);
  EXPECT_EQ(first.resolutions.at("640x480").width, 640);

  // The largest resolution is kept per device, not per input: 1280x720 from the second stream
  // stands when the first then adds the smaller 800x600.
  second.AddStreamCapability(4, 0, 1280, 720, true, "", 30);
  first.AddStreamCapability(4, 0, 800, 600, true, "", 30);
  EXPECT_EQ(device.largest_resolution().width, 1280);
  EXPECT_EQ(device.largest_resolution().height, 720);
  // An area beyond 32 bits is still compared as the larger one.
  second.AddStreamCapability(4, 0, 70000, 70000, true, "", 30);
  EXPECT_EQ(device.largest_resolution().width, 70000);
}

// The size is refused only when all three conditions meet: 1280x1024, one of the two models, and a
// standard other than 0. The model is compared without regard to case but as a whole, so "ip71389"
// is not taken for "ip7138".
TEST(InputRules, ResolutionsForTheTwoSmallModels) {
  const struct {
    std::int32_t width, height;
    const char* model;
    std::uint32_t standard;
    bool allowed;
  } cases[] = {
      {1280, 1024, "IP7138", 5, false}, {1280, 1024, "ip7139", 4, false}, {1280, 1024, "ip7138", 0, true},
      {1280, 720, "ip7138", 5, true},   {1280, 1024, "ip7137", 5, true},  {1280, 1024, "ip71389", 5, true},
  };
  for (const auto& c : cases) {
    ResolutionEntry entry;
    entry.width = c.width;
    entry.height = c.height;
    EXPECT_EQ(CInput::IsResolutionAllowedForModel(entry, c.model, c.standard), c.allowed) << c.model;
  }
}

TEST_F(InputFixture, BestResolutionIsTheLargestAllowed) {
  CInput& input = Input();
  input.standard = 5;
  // With no resolutions the result is end(), so a caller has to check it before dereferencing.
  EXPECT_EQ(input.BestResolution("ip7138"), input.resolutions.end());
  input.AddStreamCapability(4, 0, 1280, 1024, true, "", 30);
  input.AddStreamCapability(4, 0, 1280, 720, true, "", 30);
  input.AddStreamCapability(4, 0, 720, 1280, true, "", 30);
  input.AddStreamCapability(4, 0, 640, 480, true, "", 30);
  // 1280x1024 is refused for this model under standard 5. The two next sizes both cover 921600
  // pixels, and "720x1280" sorts after "1280x720" because keys are compared as text.
  EXPECT_EQ(input.BestResolution("ip7138")->first, "720x1280");  // of equal areas the later key
  EXPECT_EQ(input.BestResolution("ip8131")->first, "1280x1024");
}

// The parameter name decides what is written: a resolution name gets width and height as text, a
// size name gets the camera's own value if there is one and otherwise the "4" passed in. A name
// for another stream, or an unknown one, leaves the value alone.
TEST(InputRules, ResolutionValueByParameterName) {
  const struct {
    const char* param;
    const char* cameraValue;
    std::int32_t stream;
    const char* value;
  } cases[] = {
      {"videoin_c0_s1_resolution", "", 1, "640x480"},
      {"videoin_c0_s1_resolution", "", 0, "unchanged"},
      {"video_resolution", "", 0, "640x480"},
      {"video_size", "", 0, "4"},
      {"video_size_1", "cif", 0, "cif"},
      {"other", "", 0, "unchanged"},
  };
  for (const auto& c : cases) {
    std::string value = "unchanged";
    CInput::ResolutionParam(c.param, value, "4", 640, 480, c.cameraValue, c.stream);
    EXPECT_EQ(value, c.value) << c.param;
  }
}

// A camera value from -halfRange to +halfRange is clamped, shifted to start at 0 and multiplied by
// the whole-number step 100 / (2 * halfRange). For 3 with 5 that is (3 + 5) * 10 = 80; for 0 with
// 3 the step is 16, giving 48. Percent values are taken as they are.
TEST(InputImageSetting, CameraValuesOnTheHostScale) {
  const struct {
    const char* text;
    bool percent;
    std::int32_t halfRange;
    std::int32_t value;  // -1: unchanged
  } cases[] = {
      {"3", false, 5, 80},         {"9", false, 5, 100},  {"-9", false, 5, 0}, {"0", false, 3, 48},
      {"42", true, 5, 42},         {"abc", false, 5, -1}, {"3", false, 0, -1}, {"99999999999", false, 5, -1},
      {"3", false, 2147483647, 0},  // a range wider than the host's scale has no step on it
  };
  for (const auto& c : cases) {
    ImageSetting setting;
    setting.SetFromCamera("image.c0.brightness", c.text, c.percent, c.halfRange);
    EXPECT_EQ(setting.value, c.value) << c.text;
    // The name is stored, with dots turned into underscores, only if the value was accepted;
    // rejected text leaves both fields untouched.
    EXPECT_EQ(setting.cameraName, c.value == -1 ? "" : "image_c0_brightness") << c.text;
  }
}

// The reverse of the camera scale: the host value is clamped to 1 to 100, divided by the step and
// shifted down by halfRange. 100 with 5 gives 100 / 10 - 5 = 5. With 99 the step 100 / 198 is 0
// and cannot divide, so the value is stored but not sent.
TEST(InputImageSetting, HostValuesToTheCamera) {
  const struct {
    std::int32_t host;
    bool percent;
    std::int32_t halfRange;
    std::int32_t stored;
    std::vector<std::string> requests;
  } cases[] = {
      {100, false, 5, 100, {"GET /x?image_c0_brightness=5"}},
      {1, false, 5, 1, {"GET /x?image_c0_brightness=-5"}},
      {-7, false, 3, 1, {"GET /x?image_c0_brightness=-3"}},
      {250, true, 5, 100, {"GET /x?image_c0_brightness=100"}},
      {50, false, 0, 50, {}},
      {50, false, 99, 50, {}},  // a camera scale finer than the host's: nothing to send
  };
  for (const auto& c : cases) {
    ImageSetting setting;
    setting.cameraName = "image_c0_brightness";
    setting.percentMode = c.percent ? 1 : 0;
    setting.halfRange = c.halfRange;
    RequestQueue queue;
    setting.SetFromHost(&queue, c.host);
    // A null connection must be accepted: the value is still stored and nothing more is queued.
    setting.SetFromHost(nullptr, c.host);
    EXPECT_EQ(setting.value, c.stored) << c.host;
    // SetFromHost only adds a pending parameter; it becomes visible as a request once one is sent,
    // hence the bare path here.
    if (queue.HasPendingParams()) queue.SendRequest("GET /x");
    EXPECT_EQ(queue.Take(), c.requests) << c.host;
  }
}

TEST_F(InputFixture, StatusEventsOnlyOnChanges) {
  test::HostCapture host;
  CInput& input = Input();
  // A new input already has status 0 and counts as disconnected, so reporting either again is no
  // change and raises no event.
  input.SetInputStatus(0);
  input.ReportConnectionState(0, false);
  EXPECT_TRUE(host.Documents(4).empty());
  input.ReportConnectionState(0, true);
  input.ReportConnectionState(0, true);
  EXPECT_EQ(host.Documents(4).size(), 1U);
  input.SetInputStatus(10061);
  input.SetInputStatus(10061);
  const std::vector<std::string> events = host.Documents(4);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_NE(events[1].find("Status=\"10061\""), std::string::npos) << events[1];
}

TEST_F(InputFixture, ResetForgetsTheCamera) {
  CInput& input = Input();
  input.cameraGeneration = 4;
  input.streamMode = 3;
  input.rtspPort = 8554;
  input.rtspAuth = 1;
  input.rtspAccessName = "live.sdp";
  input.codecParam = "videoin_c0_s0_codectype";
  input.sensitivityParam = "motion_c0_win_sensitivity";
  input.forcedFrameRate = 15;
  input.restartRequested = 1;
  input.AddStreamCapability(4, 0, 640, 480, true, "", 30);
  input.AddFrameRateRange(1, 30);
  input.brightness.SetFromCamera("image_c0_brightness", "3", false, 5);
  // The window's parameter name comes from the camera and is forgotten on reset, while its
  // position stays.
  input.motionWindows[3].leftParam = "x";
  input.motionWindows[3].left = 77;
  input.dio.ParseCapabilities(Answer({{"system.di1", "1"}}));
  input.standard = 5;

  input.ResetCameraState();
  EXPECT_EQ(input.cameraGeneration, 0U);
  EXPECT_EQ(input.streamMode, 0U);
  // The port returns to the RTSP default 554, not to zero.
  EXPECT_EQ(input.rtspPort, 554U);
  EXPECT_EQ(input.rtspAuth, 0);
  EXPECT_EQ(input.rtspAccessName, "");
  EXPECT_EQ(input.codecParam, "");
  EXPECT_EQ(input.sensitivityParam, "");
  EXPECT_EQ(input.forcedFrameRate, 0U);
  EXPECT_EQ(input.restartRequested, 0);
  EXPECT_TRUE(input.resolutions.empty());
  EXPECT_TRUE(input.frameRates.empty());
  EXPECT_EQ(input.brightness.cameraName, "");
  EXPECT_EQ(input.brightness.value, 80);  // the value and its range stay
  EXPECT_EQ(input.brightness.halfRange, 5);
  EXPECT_EQ(input.motionWindows[3].leftParam, "");
  EXPECT_EQ(input.motionWindows[3].left, 77);
  EXPECT_FALSE(input.dio.InputPresent(0));
  EXPECT_EQ(input.standard, 5U);

  // A new reading forgets the ports on the device's channel 0, also on a server's second half; the records
  // of the other channels, which nothing uses, are left alone.
  input.channelBase = 4;
  input.dio.ParseCapabilities(Answer({{"system.di1", "1"}}));
  input.ResetCameraState();
  EXPECT_FALSE(input.dio.InputPresent(0));
  CInput& other = Input(1, 0);
  other.dio.ParseCapabilities(Answer({{"system.di1", "1"}}));
  other.ResetCameraState();
  EXPECT_TRUE(other.dio.InputPresent(0));
}

TEST_F(InputFixture, CommonMotionSensitivity) {
  CInput& input = Input();
  FakeInputImpl& fake = Implement(input);
  // Window 2 already holds the value to come, so it gives no reason to report a change; window 5
  // is enabled and has yet to take it.
  input.motionWindows[2].sensitivity = 40;
  input.motionWindows[5].enabled = 1;
  bool changed = false;
  input.CreateImplementation(&requests, Answer({{"motion_c0_win_sensitivity", "40"}}), &changed, "m");
  EXPECT_EQ(input.sensitivityParam, "motion_c0_win_sensitivity");
  for (const DetectionWindow& window : input.motionWindows) EXPECT_EQ(window.sensitivity, 40);
  EXPECT_TRUE(changed);  // window 5 is enabled and took the value

  // Cleared so that the check reads the second, identical answer alone: no window gets a different
  // value, so nothing is reported.
  changed = false;
  input.CreateImplementation(&requests, Answer({{"motion_c0_win_sensitivity", "40"}}), &changed, "m");
  EXPECT_FALSE(changed);
  EXPECT_EQ(fake.configures, 3);

  // The second half of an eight-channel server reads its own channels' value.
  CInput& upper = Input(1, 0);
  // The camera's channel is channelBase plus the input's own, 4 + 1 = 5. The answer also carries a
  // value for c1, which must be ignored.
  upper.channelBase = 4;
  Implement(upper);
  upper.CreateImplementation(
      &requests, Answer({{"motion_c1_win_sensitivity", "10"}, {"motion_c5_win_sensitivity", "55"}}), &changed, "m");
  EXPECT_EQ(upper.sensitivityParam, "motion_c5_win_sensitivity");
  EXPECT_EQ(upper.motionWindows[0].sensitivity, 55);
}

TEST_F(InputFixture, PirRuleOnCameraChannelZeroOnly) {
  CInput& input = Input();
  EXPECT_FALSE(input.HasPirRule());
  EXPECT_EQ(input.MarkPirRule(), 0U);
  EXPECT_TRUE(input.HasPirRule());
  CInput& upper = Input(0, 1);
  upper.channelBase = 4;
  // The camera's channel number is returned even when no rule is recorded: with a base of 4 the
  // result is 4 and HasPirRule stays false.
  EXPECT_EQ(upper.MarkPirRule(), 4U);
  EXPECT_FALSE(upper.HasPirRule());
}

}  // namespace
}  // namespace corvane::input_test
