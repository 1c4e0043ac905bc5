// Each of the three older camera generations through the real library: the camera is identified, its
// generation chooses the stream class, the host gets the camera's description, and every stream class records
// pictures that FFmpeg decodes exactly like the clip the camera streams (and, over RTSP, its audio), with the
// digital I/O and the connected state on the first key frame. Sequence numbers start just before the wrap.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "end_to_end/legacy/legacy_system.h"

namespace corvane::test::legacy_e2e {
namespace {

// Past one loop of the clips (15 pictures, one second of audio), so the loop's seams are judged too.
constexpr std::size_t kVideoFrames = 20;
// 60 records of 20 ms make 1.2 s, so the last ten come from the second pass through the one-second
// audio, just as 20 frames run five past the 15 pictures. A longer clip needs larger counts, or
// its seam goes unjudged.
constexpr std::size_t kAudioRecords = 60;  // of 20 ms

// Selects the branch of ExpectRequested, and with it which of the camera's request logs is
// compared with the row.
enum class Carrier { kRtsp, kVcm, kHttp };

// What the host's description of the camera offers for the input.
struct Description {
  // These fields are compared as text with the XML attributes, so "0,4" must match in order and
  // punctuation, and an attribute that is missing reads "(absent)" and fails.
  const char* min_standard;
  const char* max_standard;
  const char* steps;
  const char* frame_rates;
  // Compared as a list in document order: for the channel camera 1280x720 has to come first,
  // before the smaller sizes.
  std::vector<std::string> resolutions;
  const char* standard;  // of the stream's Channel element
};

// One row is one test case, and rows are filled by position. A new field therefore goes into each
// row at the same place, or at the end with a default, as h264_clip does.
struct Generation {
  const char* name;
  const char* model;
  std::uint16_t rtsp_port;
  // Handed to Start together with the model, so one model can serve several rows: legacy_global
  // with videoin_c0_s0_codectype set to mjpeg expects the JPEG class over HTTP, where the row
  // before it expects the MPEG class over RTSP.
  std::vector<std::pair<std::string, std::string>> parameters;
  const char* camera;  // the camera's model name, which names its input "<camera> 1"
  const char* identified;
  // Must be the whole class name, since the test builds the complete log line from it, such as
  // "Input(IP6000 1): Creating CVivotek6000MPEGStream."
  const char* stream_class;
  Carrier carrier;
  // How strictly this matches depends on the carrier: over RTSP it may stand anywhere in the
  // request's target, while for VCM it has to equal a whole logged request line.
  const char* request;  // the stream's first request as the camera logged it; RTSP: a part of every URL
  // The recorded pictures are judged against this, so for an H.264 row it has to name the same
  // clip as h264_clip: kH264FragmentedSlices goes with Clip::kH264FragmentedSlices.
  const VideoCodec* codec;
  // Decides three expectations: whether the test waits for audio records, whether RTSP shows a
  // second SETUP, and whether the audio is judged or has to be empty.
  bool audio;
  Description description;
  std::vector<std::string> first_delivery;  // what the host gets up to the first motion event
  Clip h264_clip = Clip::kH264;             // what the camera streams as H.264
};

// The order is part of the expectation: inputs, output and channel state before the first picture,
// motion after it. kGenerations copies this vector while the file's globals are initialized from
// top to bottom, so this and the other shared lists have to stay above it.
const std::vector<std::string> kOneInput = {"Trigger/Input(Number=0,Alarm=0)", "Trigger/Output(Number=0,Alarm=0)",
                                            "Codec/Encoder(Number=0)/Channel(Number=0,Connected=1,Status=0)", "video",
                                            "Video/Input(Number=0,Motion=0,Context=0)"};
// Differs from kOneInput only in the second Trigger/Input, which the camera on the VCM tunnel is
// expected to report.
const std::vector<std::string> kTwoInputs = {"Trigger/Input(Number=0,Alarm=0)",
                                             "Trigger/Input(Number=1,Alarm=0)",
                                             "Trigger/Output(Number=0,Alarm=0)",
                                             "Codec/Encoder(Number=0)/Channel(Number=0,Connected=1,Status=0)",
                                             "video",
                                             "Video/Input(Number=0,Motion=0,Context=0)"};

const std::vector<std::string> kGlobalSizes = {"176x120", "352x240", "704x480"};  // NTSC by name

// The camera sends its audio as the plug-in wants it: u-law, not muted.
const std::vector<std::pair<std::string, std::string>> kGlobalWithAudio = {{"audioin_c0_mute", "0"},
                                                                           {"audioin_c0_s0_g711_mode", "pcmu"}};
// A channel camera with a microphone, which its model lacks.
const std::vector<std::pair<std::string, std::string>> kChannelWithAudio = {{"capability.audio.mic", "1"},
                                                                            {"capability.audioin.codec", "g711"},
                                                                            {"audioin.c0.s0.codectype", "g711"},
                                                                            {"audioin.c0.s0.g711.mode", "pcmu"},
                                                                            {"audioin.c0.mute", "0"}};

const Generation kGenerations[] = {
    {"SmallDottedCameraOverRtsp",
     "legacy_dotted_small",
     kDottedRtspPort,
     {},
     "IP3000",
     "Device(127.0.0.1): Identified camera - IP3000, MAC 02CA00000011, FW IP3000-SIM-0102.",
     "CVivotek7000MPEGStream",
     Carrier::kRtsp,
     "rtsp://127.0.0.1:554/live.sdp",
     &kMpeg4,
     false,
     {"4", "4", "4", "1,2,3,5,10,15,20,25,30", {"160x120", "176x144", "320x240", "640x480"}, "4"},
     kOneInput},
    {"DottedCameraOverTheVcmTunnel",
     "legacy_dotted",
     0,
     {},
     "IP6000",
     "Device(127.0.0.1): Identified camera - IP6000, MAC 02CA00000012, FW IP6000-SIM-0205.",
     "CVivotek6000MPEGStream",
     Carrier::kVcm,
     "GET /cgi-bin/control.cgi",
     &kMpeg4,
     false,
     {"4", "4", "4", "1,2,3,5,10,15,20,25", {"176x144", "352x288", "704x576"}, "4"},
     kTwoInputs},
    {"GlobalCapabilityCameraOverRtspWithAudio",
     "legacy_global",
     0,
     kGlobalWithAudio,
     "IP7000",
     "Device(127.0.0.1): Identified camera - IP7000, MAC 02CA00000013, FW IP7000-SIM-0200b.",
     "CVivotek7000MPEGStream",
     Carrier::kRtsp,
     "/live.sdp",
     &kMpeg4,
     true,
     {"0", "4", "0,4", "1,2,3,5,8,10,15,20,25,30", kGlobalSizes, "4"},
     kOneInput},
    {"GlobalCapabilityCameraOverHttpMjpeg",
     "legacy_global",
     0,
     {{"videoin_c0_s0_codectype", "mjpeg"}},
     "IP7000",
     "Device(127.0.0.1): Identified camera - IP7000, MAC 02CA00000013, FW IP7000-SIM-0200b.",
     "CVivotek7000JPEGStream",
     Carrier::kHttp,
     "GET /video.mjpg?cam=1&camera=1",
     &kJpeg,
     false,
     {"0", "4", "0,4", "1,2,3,5,8,10,15,20,25,30", kGlobalSizes, "0"},
     kOneInput},
    // Its RTSP service asks for Basic authorization.
    {"ChannelCapabilityCameraOverRtspH264WithAudio",
     "legacy_channel",
     0,
     kChannelWithAudio,
     "IP8000",
     "Device(127.0.0.1): Identified camera - IP8000, MAC 02CA00000014, FW IP8000-SIM-0300c.",
     "CVivotek7000H264Stream",
     Carrier::kRtsp,
     "/live1.sdp",
     &kH264,
     true,
     {"0", "5", "0,5", "1,2,3,5,8,10,15,20,25", {"1280x720", "176x144", "352x288", "640x480"}, "5"},
     kOneInput},
    // Pictures of three slices, each sent in fragments.
    {"ChannelCapabilityCameraOverRtspH264InFragmentedSlices",
     "legacy_channel",
     0,
     {},
     "IP8000",
     "Device(127.0.0.1): Identified camera - IP8000, MAC 02CA00000014, FW IP8000-SIM-0300c.",
     "CVivotek7000H264Stream",
     Carrier::kRtsp,
     "/live1.sdp",
     &kH264FragmentedSlices,
     false,
     {"0", "5", "0,5", "1,2,3,5,8,10,15,20,25", {"1280x720", "176x144", "352x288", "640x480"}, "5"},
     kOneInput,
     Clip::kH264FragmentedSlices},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the bytes of the struct, so it has to stay in the namespace of Generation.
void PrintTo(const Generation& generation, std::ostream* out) { *out << generation.name; }

// Null goes in and comes out, so nested calls can walk a path such as Codec/Encoder/Channel
// without a check at each step; a gap anywhere ends as "(absent)" in Attribute. Of several
// children with the name it takes the first.
const TiXmlElement* Child(const TiXmlElement* element, const char* name) {
  return element != nullptr ? element->FirstChildElement(name) : nullptr;
}

// The marker keeps a missing element or attribute apart from one that is present but empty, and
// turns it into a readable mismatch instead of a null string.
std::string Attribute(const TiXmlElement* element, const char* name) {
  const char* value = element != nullptr ? element->Attribute(name) : nullptr;
  return value != nullptr ? value : "(absent)";
}

class OlderStreams : public LegacyCameraTest, public ::testing::WithParamInterface<Generation> {
 protected:
  // The last description that names the identified camera.
  std::string IdentifiedDescription(const std::string& camera) const {
    std::string found;
    // The closing quote matters: Name="IP7000" does not match the input's Name="IP7000 1". The
    // loop runs on after a match, so a later description replaces an earlier one.
    for (const std::string& document : plugin_->Descriptions())
      if (document.find("Name=\"" + camera + "\"") != std::string::npos) found = document;
    return found;
  }

  void ExpectDescribed(const Generation& generation) {
    const std::string text = IdentifiedDescription(generation.camera);
    // Ends only this helper: the test calls it without a fatal-failure check and goes on to judge
    // the requests and the recording.
    ASSERT_FALSE(text.empty()) << "no description names " << generation.camera << Context();
    // The document owns the elements that the pointers below refer to, so it has to outlive them.
    // If the text yields no root element, each lookup gives null and the comparisons fail with
    // "(absent)".
    TiXmlDocument document;
    document.Parse(text.c_str());
    const TiXmlElement* device = Child(Child(document.RootElement(), "Devices"), "Device");
    EXPECT_EQ(Attribute(Child(device, "Video"), "Inputs"), "1") << text;
    EXPECT_EQ(Attribute(Child(Child(device, "Video"), "Input"), "Name"), std::string(generation.camera) + " 1");
    const Description& expected = generation.description;
    const TiXmlElement* codec = Child(device, "Codec");
    EXPECT_EQ(Attribute(codec, "MinStandard"), expected.min_standard) << text;
    EXPECT_EQ(Attribute(codec, "MaxStandard"), expected.max_standard) << text;
    EXPECT_EQ(Attribute(codec, "Steps"), expected.steps) << text;
    EXPECT_EQ(Attribute(Child(codec, "Framerate"), "Steps"), expected.frame_rates) << text;
    std::vector<std::string> resolutions;
    // Asking for siblings by name skips other elements in between and keeps the document's order,
    // which the comparison relies on.
    for (const TiXmlElement* r = Child(codec, "Resolution"); r != nullptr; r = r->NextSiblingElement("Resolution"))
      resolutions.push_back(Attribute(r, "Name"));
    EXPECT_EQ(resolutions, expected.resolutions) << text;
    // The stream's own standard, not the range above: the global camera offers 0 to 4 in both of
    // its rows, but the channel reads 4 for MPEG-4 and 0 for Motion JPEG.
    EXPECT_EQ(Attribute(Child(Child(codec, "Encoder"), "Channel"), "Standard"), expected.standard) << text;
  }

  void ExpectRequested(const Generation& generation) {
    switch (generation.carrier) {
      case Carrier::kRtsp: {
        std::vector<std::string> methods;
        for (const camera_sim::ReceivedRequest& request : camera_->RtspRequests()) {
          methods.push_back(request.method);
          // A search and not an equality, because a SETUP may name a track below the stream's URL.
          EXPECT_NE(request.target.find(generation.request), std::string::npos) << request.target;
          EXPECT_EQ(request.status, 200) << request.method;
        }
        // One SETUP for each track. The list is compared whole, so a repeated DESCRIBE or a
        // TEARDOWN logged by this time would fail as well.
        const std::vector<std::string> with_audio = {"DESCRIBE", "SETUP", "SETUP", "PLAY"};
        const std::vector<std::string> video_only = {"DESCRIBE", "SETUP", "PLAY"};
        EXPECT_EQ(methods, generation.audio ? with_audio : video_only);
        return;
      }
      // Two logs are read here. The HTTP requests need only include the expected GET and POST,
      // among others and in either order, while the tunnel's messages have to be exactly SETUP and
      // then START_STREAM, each answered with 200.
      case Carrier::kVcm: {
        EXPECT_TRUE(AwaitRequest(*camera_, 0, "GET /cgi-bin/downstream.cgi?SID=", kPatience));
        const std::vector<std::string> lines = RequestLines(*camera_);
        for (const char* line : {generation.request, "POST /cgi-bin/control.cgi"})
          EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << Listing(lines);
        std::vector<std::string> messages;
        for (const camera_sim::ReceivedRequest& request : camera_->VcmRequests()) {
          messages.push_back(request.method);
          EXPECT_EQ(request.status, 200) << request.method;
        }
        EXPECT_EQ(messages, (std::vector<std::string>{"SETUP", "START_STREAM"}));
        return;
      }
      case Carrier::kHttp: {
        const std::optional<camera_sim::ReceivedRequest> request =
            AwaitRequest(*camera_, 0, generation.request, kPatience);
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(request) << Listing(RequestLines(*camera_));
        EXPECT_EQ(request->user, kUser) << "the stream is asked for with the camera's login";
        EXPECT_EQ(request->status, 200);
        return;
      }
    }
  }
};

TEST_P(OlderStreams, AreIdentifiedDescribedAndRecorded) {
  const Generation& generation = GetParam();
  const std::string input = std::string(generation.camera) + " 1";
  ASSERT_NO_FATAL_FAILURE(Start({.model = generation.model,
                                 .rtsp_port = generation.rtsp_port,
                                 .parameters = generation.parameters,
                                 .h264_clip = generation.h264_clip},
                                VideoAddress()));
  // The waits come before the checks: once this many frames are recorded, the camera has been
  // identified and asked for its stream, so the descriptions and request logs can be read.
  ASSERT_TRUE(WaitForFrames(*plugin_, kHostRecordVideo, VideoAddress(), kVideoFrames, kPatience)) << Context();
  if (generation.audio) {
    ASSERT_TRUE(WaitForFrames(*plugin_, kHostRecordAudio, AudioAddress(), kAudioRecords, kPatience)) << Context();
  }

  // Identified, and its generation chose the stream class.
  EXPECT_TRUE(plugin_->WaitForLog(generation.identified, kPatience)) << Context();
  EXPECT_TRUE(plugin_->WaitForLog("(" + input + ") Constructed using LegacyInputImpl.", kPatience)) << Context();
  // Comparing the whole list also fails when a second stream object was created, even one of the
  // right class.
  EXPECT_EQ(plugin_->LogsContaining("Creating CVivotek"),
            std::vector<std::string>{"Input(" + input + "): Creating " + generation.stream_class + "."})
      << Context();
  ExpectDescribed(generation);
  ExpectRequested(generation);

  // Recorded: the clip's pictures, and its audio where the stream carries it.
  EXPECT_EQ(JudgeVideo(*generation.codec, Frames(*plugin_, kHostRecordVideo, VideoAddress())), "") << Context();
  // Fetched for rows without audio too, where the list has to be empty after at least 20 pictures
  // have been recorded.
  const std::vector<HostFrame> audio = Frames(*plugin_, kHostRecordAudio, AudioAddress());
  if (generation.audio) {
    EXPECT_EQ(JudgeAudio(audio), "") << Context();
  } else {
    EXPECT_TRUE(audio.empty()) << audio.size() << " audio records from a stream without audio";
  }

  // The first key frame brings the digital I/O and the connected state before it, its motion state after.
  std::vector<std::string> trail = HostTrail(*plugin_);
  const auto motion = std::find_if(trail.begin(), trail.end(),
                                   [](const std::string& line) { return line.find("Motion=") != std::string::npos; });
  // Keeps everything up to and including the first motion event, five entries for kOneInput, since
  // later deliveries depend on how long the test ran. Without a motion event the trail stays whole
  // and the comparison shows it; the check also keeps motion + 1 from stepping past the end.
  if (motion != trail.end()) trail.erase(motion + 1, trail.end());
  EXPECT_EQ(trail, generation.first_delivery) << Context();

  EXPECT_TRUE(plugin_->LogsContaining("failure").empty() && plugin_->LogsContaining("error").empty()) << Context();
  std::string logs;
  for (const std::string& line : plugin_->Logs()) logs += line + "\n";
  ExpectNoSecret(logs, SecretForms(kUser, kPassword), "the plug-in's log");
}

// The row's name becomes part of the test's name, so it has to be unique among the rows and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Generations, OlderStreams, ::testing::ValuesIn(kGenerations),
                         [](const ::testing::TestParamInfo<Generation>& info) { return info.param.name; });

using OlderChannelStreams = LegacyCameraTest;

// A channel's second stream, which the host configures, streams Motion JPEG beside the first stream's H.264
// and carries neither the digital I/O nor audio.
TEST_F(OlderChannelStreams, TheSecondIsRecordedBesideTheFirst) {
  ASSERT_NO_FATAL_FAILURE(Start({.model = "legacy_channel", .children = SecondStreamContext()}, VideoAddress(1)));
  ASSERT_TRUE(WaitForFrames(*plugin_, kHostRecordVideo, VideoAddress(1), kVideoFrames, kPatience)) << Context();
  // Each stream is waited for separately, since frames from the second say nothing about how far
  // the first has come, and both are judged below.
  ASSERT_TRUE(WaitForFrames(*plugin_, kHostRecordVideo, VideoAddress(0), kVideoFrames, kPatience)) << Context();
  EXPECT_EQ(plugin_->LogsContaining("Creating CVivotek7000JPEGStream.").size(), 1u) << Context();
  EXPECT_TRUE(AwaitRequest(*camera_, 0, "GET /video2.mjpg?cam=1&camera=1", kPatience));

  EXPECT_EQ(JudgeVideo(kJpeg, Frames(*plugin_, kHostRecordVideo, VideoAddress(1))), "") << Context();
  EXPECT_EQ(JudgeVideo(kH264, Frames(*plugin_, kHostRecordVideo, VideoAddress(0))), "") << Context();
  std::vector<std::string> trail = HostTrail(*plugin_, 1);
  // Leaves the channel state, the first picture and its motion event. An input or output event
  // ahead of them would shift the list and fail. The minimum keeps resize from padding a shorter
  // trail with empty strings.
  trail.resize(std::min<std::size_t>(trail.size(), 3));
  EXPECT_EQ(trail, (std::vector<std::string>{
                       "Context(Number=1)/Codec/Encoder(Number=0)/Channel(Number=0,Connected=1,Status=0)", "video",
                       "Context(Number=1)/Video/Input(Number=0,Motion=0)"}))
      << Context();
  EXPECT_EQ(EventsWith(*plugin_, "Trigger/Input").size(), 1u)
      << "only the first stream reports the inputs" << Context();
  EXPECT_TRUE(Frames(*plugin_, kHostRecordAudio, AudioAddress()).empty());
}

}  // namespace
}  // namespace corvane::test::legacy_e2e
