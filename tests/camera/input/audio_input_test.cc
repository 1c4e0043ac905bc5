#include "camera/input/audio_input.h"

#include <gtest/gtest.h>

#include "camera/input/input_fixture.h"

namespace corvane::input_test {
namespace {

CameraParams G711Camera() {
  return Answer({{"capability.naudioin", "1"},
                 {"capability.audioin.codec", "aac4,g711"},
                 {"audioin.c1.s0.codectype", "g711"},
                 {"audioin.c1.s0.g711.mode", "pcmu"},
                 {"audioin.c1.mute", "0"}});
}

CameraParams With(CameraParams params, const std::string& name, const std::string& value) {
  params[name] = value;
  return params;
}
CameraParams Without(CameraParams params, const std::string& name) {
  params.erase(name);
  return params;
}

TEST(AudioInputCamera, ProbeFindsG711AndAlwaysSetsULaw) {
  const std::string all =
      "GET /cgi-bin/admin/setparam.cgi?audioin_c1_s0_codectype=g711&audioin_c1_mute=0&audioin_c1_s0_g711_mode=pcmu";
  const struct Case {
    const char* name;
    CameraParams answer;
    int supported;
    int enabled;
    std::vector<std::string> requests;
  } cases[] = {
      {"already u-law, unmuted", G711Camera(), 1, 1, {all}},
      {"upper case is the same",
       With(With(G711Camera(), "audioin.c1.s0.codectype", "G711"), "audioin.c1.s0.g711.mode", "PCMU"),
       1,
       1,
       {all}},
      {"aac is corrected, not enabled", With(G711Camera(), "audioin.c1.s0.codectype", "aac4"), 1, 0, {all}},
      {"muted is corrected, not enabled", With(G711Camera(), "audioin.c1.mute", "1"), 1, 0, {all}},
      {"a-law is corrected, not enabled", With(G711Camera(), "audioin.c1.s0.g711.mode", "pcma"), 1, 0, {all}},
      {"only the mode is known",
       Without(Without(G711Camera(), "audioin.c1.s0.codectype"), "audioin.c1.mute"),
       1,
       1,
       {"GET /cgi-bin/admin/setparam.cgi?audioin_c1_s0_g711_mode=pcmu"}},
      {"no mode: unsupported", Without(G711Camera(), "audioin.c1.s0.g711.mode"), 0, 1, {}},
      {"no g711: unsupported", With(G711Camera(), "capability.audioin.codec", "aac4"), 0, 1, {}},
      {"no audio inputs, whatever the microphone",
       With(With(G711Camera(), "capability.naudioin", "0"), "capability.audio.mic", "1"),
       0,
       1,
       {}},
      {"a line input alone",
       With(Without(G711Camera(), "capability.naudioin"), "capability.audio.linein", "1"),
       1,
       1,
       {all}},
      {"a microphone of 0 is none",
       With(Without(G711Camera(), "capability.naudioin"), "capability.audio.mic", "0"),
       0,
       1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioInputConfig audio(2, 0);
    RequestQueue queue;
    audio.ProbeAndConfigure(c.answer, 1, &queue);
    EXPECT_EQ(audio.index, 1U);
    EXPECT_EQ(audio.supported, c.supported);
    EXPECT_EQ(audio.enabled, c.enabled);
    EXPECT_EQ(queue.Take(), c.requests);
  }
}

TEST(AudioInputCamera, EnabledStaysOffUntilTheHostAsks) {
  AudioInputConfig audio(2, 1);
  audio.ProbeAndConfigure(With(G711Camera(), "audioin.c1.s0.codectype", "aac4"), 1, nullptr);
  EXPECT_EQ(audio.enabled, 0);
  audio.ProbeAndConfigure(G711Camera(), 1, nullptr);  // corrected camera: still the host's choice
  EXPECT_EQ(audio.enabled, 0);
  const Xml codec("<Codec><AudioChannel Enabled='1'/></Codec>");
  EXPECT_TRUE(audio.ReadXml(codec.root(), codec.child("AudioChannel")));
  EXPECT_EQ(audio.enabled, 1);
}

TEST(AudioInputHost, ReadsOnlyItsTwoElements) {
  AudioInputConfig audio(2, 0);
  const Xml host(
      "<Tolm>"
      "<Audio><Input Name='Lobby'><Schedule><Entry FirstHour='1' LastHour='2' Record='1'/></Schedule></Input></Audio>"
      "<Codec><AudioChannel Enabled='0'/><AudioChannel Enabled='x'/></Codec>"
      "<Video><Input Name='Other'/></Video>"
      "</Tolm>");
  const TiXmlElement& audioElement = host.child("Audio");
  const TiXmlElement& codec = host.child("Codec");
  EXPECT_TRUE(audio.ReadXml(audioElement, *audioElement.FirstChildElement()));
  EXPECT_EQ(audio.name, "Lobby");
  EXPECT_TRUE(audio.ReadXml(codec, *codec.FirstChildElement()));
  EXPECT_EQ(audio.enabled, 0);
  EXPECT_FALSE(audio.ReadXml(codec, *codec.FirstChildElement()->NextSiblingElement()));
  EXPECT_FALSE(audio.ReadXml(host.child("Video"), *host.child("Video").FirstChildElement()));
  EXPECT_EQ(audio.name, "Lobby");

  TiXmlElement out("Audio");
  TiXmlElement encoder("Encoder");
  audio.WriteXml(out, encoder, false);
  EXPECT_EQ(Print(out),
            "<Audio><Input Number=\"0\" Name=\"Lobby\">"
            "<Schedule><Entry FirstHour=\"1\" LastHour=\"2\" Record=\"1\" /></Schedule></Input></Audio>");
  EXPECT_EQ(Print(encoder), "<Encoder />");
}

TEST(AudioInputHost, DescriptionWithChannelAndDefaultSchedule) {
  const struct {
    std::uint32_t index;
    std::uint32_t id;
  } cases[] = {{0, 0x190000 | 0x200 | 0x10}, {1, 0x190000 | 0x200 | 0x11}};
  for (const auto& c : cases) {
    AudioInputConfig audio(2, c.index);
    TiXmlElement out("Audio");
    TiXmlElement encoder("Encoder");
    audio.WriteXml(out, encoder, true);
    const std::string number = std::to_string(c.index);
    EXPECT_EQ(Print(out), "<Audio><Input Number=\"" + number + "\" Name=\"Input " + std::to_string(c.index + 1) +
                              "\"><Schedule><Entry FirstHour=\"0\" LastHour=\"167\" Record=\"0\" /></Schedule>"
                              "</Input></Audio>");
    EXPECT_EQ(Print(encoder), "<Encoder><AudioChannel Number=\"" + number +
                                  "\" Enabled=\"1\" Standard=\"0\" BitRate=\"0\" SampleRate=\"8000\" "
                                  "BufSizeSamples=\"640\" ID=\"" +
                                  std::to_string(c.id) + "\" /></Encoder>");
  }
}

TEST(AudioInputHost, UnsupportedWritesNothing) {
  AudioInputConfig audio(2, 0);
  audio.ProbeAndConfigure(Answer({}), 0, nullptr);
  TiXmlElement out("Audio");
  TiXmlElement encoder("Encoder");
  audio.WriteXml(out, encoder, true);
  EXPECT_EQ(Print(out), "<Audio />");
  EXPECT_EQ(Print(encoder), "<Encoder />");
}

}  // namespace
}  // namespace corvane::input_test
