// The media layer played against a real server: GStreamer's RTSP server on loopback serves clips that FFmpeg
// made, the player drives the layer as the session driver does, and each stream's units are compared with
// the clip (judges.h says how, for each format).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/media/judges.h"
#include "end_to_end/media/player.h"
#include "gtest/gtest.h"
#include "support/gst_rtsp_server.h"
#include "support/media_clips.h"

namespace corvane::test::e2e {
namespace {

// The packet size of every payloader in gst_rtsp_server.py.
constexpr std::size_t kServerMtu = 1400;

struct Format {
  const char* name;
  const char* server_case;  // gst_rtsp_server.py's case
  ClipKind clip;
  const char* medium;
  const char* codec;  // what the layer names it
};

const Format kFormats[] = {
    {"H264", "h264", ClipKind::kH264, "video", "H264"},
    {"H264StapA", "h264-stap", ClipKind::kH264, "video", "H264"},
    {"H265", "h265", ClipKind::kH265, "video", "H265"},
    {"H265Ap", "h265-ap", ClipKind::kH265, "video", "H265"},
    {"Jpeg", "jpeg", ClipKind::kJpeg, "video", "JPEG"},
    {"JpegRestartMarkers", "jpeg", ClipKind::kJpegRestart, "video", "JPEG"},
    {"Mp4vEs", "mp4v", ClipKind::kMp4v, "video", "MP4V-ES"},
    {"Aac", "aac", ClipKind::kAac, "audio", "MPEG4-GENERIC"},
    {"Pcmu", "pcmu", ClipKind::kPcmu, "audio", "PCMU"},
    {"Pcma", "pcma", ClipKind::kPcma, "audio", "PCMA"},
    {"L16", "l16", ClipKind::kL16, "audio", "L16"},
    {"G726", "g726", ClipKind::kG726, "audio", "G726-32"},
    {"Metadata", "metadata", ClipKind::kMetadata, "application", "X-GST"},
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

const Format& FormatNamed(const char* name) {
  for (const Format& format : kFormats) {
    if (std::string(format.name) == name) return format;
  }
  return kFormats[0];
}

// A video and an audio stream in one session.
const std::vector<const Format*> kVideoAndAudio = {&FormatNamed("H264"), &FormatNamed("Aac")};

const auto kCarriers = ::testing::Values(Carrier::kTcp, Carrier::kUdp, Carrier::kHttpTunnel, Carrier::kHttpsTunnel);

std::string CarrierSuffix(Carrier carrier) {
  switch (carrier) {
    case Carrier::kTcp: return "OverTcp";
    case Carrier::kUdp: return "OverUdp";
    case Carrier::kHttpTunnel: return "OverHttpTunnel";
    case Carrier::kHttpsTunnel: return "OverHttpsTunnel";
  }
  return "";
}

// The server's options for a carrier: TLS on every connection for the HTTPS tunnel, with a certificate made
// once per test program.
GstRtspServer::Options ServerFor(Carrier carrier, std::vector<std::string> mounts) {
  GstRtspServer::Options options;
  options.mounts = std::move(mounts);
  options.frame_rate = kVideoFrameRate;
  if (carrier == Carrier::kHttpsTunnel) {
    static const std::string made = [] {
      std::string error;
      MakeSelfSignedCertificate(ClipFolder() / "server.crt", ClipFolder() / "server.key", error);
      return error;
    }();
    EXPECT_EQ(made, "");
    options.tls_certificate = ClipFolder() / "server.crt";
    options.tls_key = ClipFolder() / "server.key";
  }
  return options;
}

std::string Tail(const std::string& text, std::size_t bytes = 4000) {
  return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
}

class MediaEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = GstRtspServer::Unavailable(); !why.empty()) GTEST_FAIL() << why;
  }

  // "/path=case:clip+case:clip", the clips made first.
  static std::string Mount(const std::string& path, const std::vector<const Format*>& formats) {
    std::string mount = path + "=";
    for (const Format* format : formats) {
      std::string error;
      std::filesystem::path clip = MakeClip(format->clip, error);
      EXPECT_FALSE(clip.empty()) << error;
      if (format->clip == ClipKind::kMetadata) clip = ClipFolder() / kMetadataPattern;
      if (mount.back() != '=') mount += "+";
      mount += std::string(format->server_case) + ":" + clip.string();
    }
    return mount;
  }

  // Plays path from the server and checks that every stream gave back its clip.
  static PlayOutcome ExpectPlaysBack(const GstRtspServer& server, PlayRequest request,
                                     const std::vector<const Format*>& formats) {
    std::vector<Judge> judges;
    judges.reserve(formats.size());
    for (const Format* format : formats) judges.push_back(JudgeFor(format->clip, kServerMtu));
    request.port = server.port();
    request.enough = [&judges](const PlayOutcome& outcome) {
      if (outcome.streams.size() != judges.size()) return false;
      for (std::size_t i = 0; i < judges.size(); ++i) {
        if (!judges[i].enough(outcome.streams[i])) return false;
      }
      return true;
    };
    PlayOutcome outcome = Play(request);
    const std::string context = outcome.Describe() + "server:\n" + Tail(server.Log());

    EXPECT_TRUE(outcome.playing) << context;
    EXPECT_GE(outcome.keep_alives_answered, 1) << context;
    EXPECT_TRUE(outcome.torn_down) << context;
    EXPECT_TRUE(outcome.errors.empty()) << context;
    EXPECT_TRUE(outcome.enough) << context;
    EXPECT_EQ(outcome.streams.size(), formats.size()) << context;
    for (std::size_t i = 0; i < formats.size() && i < outcome.streams.size(); ++i) {
      const ReceivedStream& stream = outcome.streams[i];
      EXPECT_EQ(stream.medium, formats[i]->medium);
      EXPECT_EQ(stream.codec, formats[i]->codec);
      EXPECT_EQ(judges[i].verdict(stream), "") << formats[i]->name << " over " << CarrierName(request.carrier) << "\n"
                                               << context;
      EXPECT_EQ(CheckTiming(judges[i], stream), "") << formats[i]->name << " over " << CarrierName(request.carrier);
    }
    return outcome;
  }
};

// ---- Every payload format, over TCP and over UDP ----

class FormatPlay : public MediaEndToEnd, public ::testing::WithParamInterface<std::tuple<Format, Carrier>> {};

TEST_P(FormatPlay, GivesBackTheClip) {
  const auto& [format, carrier] = GetParam();
  GstRtspServer server(ServerFor(carrier, {Mount("/clip", {&format})}));
  ASSERT_TRUE(server.ok()) << server.Log();
  ExpectPlaysBack(server, {.path = "/clip", .carrier = carrier}, {&format});
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatPlay, ::testing::Combine(::testing::ValuesIn(kFormats), kCarriers),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + CarrierSuffix(std::get<1>(info.param));
                         });

// ---- Authentication ----

struct Credentials {
  const char* name;
  const char* auth;  // the server's scheme
};
const Credentials kSchemes[] = {{"Basic", "basic"}, {"Digest", "digest"}};
void PrintTo(const Credentials& credentials, std::ostream* out) { *out << credentials.name; }

class AuthenticatedPlay : public MediaEndToEnd,
                          public ::testing::WithParamInterface<std::tuple<Credentials, Carrier>> {};

TEST_P(AuthenticatedPlay, GivesBackBothStreams) {
  const auto& [scheme, carrier] = GetParam();
  GstRtspServer::Options options = ServerFor(carrier, {Mount("/av", kVideoAndAudio)});
  options.auth = scheme.auth;
  options.user = "operator";
  options.password = "s3cret:pa ss";
  GstRtspServer server(options);
  ASSERT_TRUE(server.ok()) << server.Log();
  ExpectPlaysBack(server, {.path = "/av", .carrier = carrier, .user = "operator", .password = "s3cret:pa ss"},
                  kVideoAndAudio);
}

TEST_P(AuthenticatedPlay, WrongPasswordIsReportedAsRefused) {
  const auto& [scheme, carrier] = GetParam();
  GstRtspServer::Options options = ServerFor(carrier, {Mount("/av", kVideoAndAudio)});
  options.auth = scheme.auth;
  GstRtspServer server(options);
  ASSERT_TRUE(server.ok()) << server.Log();
  const PlayOutcome outcome =
      Play({.port = server.port(), .path = "/av", .carrier = carrier, .user = "user", .password = "wrong"});
  EXPECT_FALSE(outcome.playing) << outcome.Describe();
  ASSERT_FALSE(outcome.errors.empty()) << outcome.Describe();
  EXPECT_NE(outcome.errors.front().find("failed: 401"), std::string::npos) << outcome.Describe();
}

INSTANTIATE_TEST_SUITE_P(Schemes, AuthenticatedPlay, ::testing::Combine(::testing::ValuesIn(kSchemes), kCarriers),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + CarrierSuffix(std::get<1>(info.param));
                         });

// ---- A key frame's burst ----

class BurstPlay : public MediaEndToEnd, public ::testing::WithParamInterface<Carrier> {};

// A key frame of about 800 kB arrives while the loop is busy elsewhere: its packets wait in the socket
// (over UDP, in the receive buffer that the layer sizes for such a burst) and none is lost.
TEST_P(BurstPlay, KeyFrameWaitsWhileTheLoopIsBusy) {
  const Format burst{"H264Burst", "h264", ClipKind::kH264Burst, "video", "H264"};
  GstRtspServer server(ServerFor(GetParam(), {Mount("/burst", {&burst})}));
  ASSERT_TRUE(server.ok()) << server.Log();
  ExpectPlaysBack(server, {.path = "/burst", .carrier = GetParam(), .stall_after_play = std::chrono::milliseconds(300)},
                  {&burst});
}

INSTANTIATE_TEST_SUITE_P(Carriers, BurstPlay, kCarriers, [](const auto& info) { return CarrierSuffix(info.param); });

// ---- RTCP both ways ----

class RtcpPlay : public MediaEndToEnd, public ::testing::WithParamInterface<Carrier> {};

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

// The server's first sender report comes a second or two into the stream; the units after it are mapped
// through it. On one machine the server's clock is the player's, so the presentation times go on across
// the change without a jump. And the server hears the player's receiver reports.
TEST_P(RtcpPlay, SenderReportsTieTheStreamToTheServersClock) {
  const Format long_video{"H264Long", "h264", ClipKind::kH264Long, "video", "H264"};
  GstRtspServer server(ServerFor(GetParam(), {Mount("/long", {&long_video})}));
  ASSERT_TRUE(server.ok()) << server.Log();
  constexpr std::size_t kUnitsAfterReport = 10;
  const PlayOutcome outcome = Play({.port = server.port(),
                                    .path = "/long",
                                    .carrier = GetParam(),
                                    .limit = std::chrono::seconds(2 * kLongClipSeconds),
                                    .enough = [](const PlayOutcome& play) {
                                      if (play.streams.empty()) return false;
                                      std::size_t synchronized = 0;
                                      for (const ReceivedUnit& unit : play.streams[0].units) {
                                        synchronized += unit.synchronized;
                                      }
                                      return synchronized >= kUnitsAfterReport;
                                    }});
  const std::string context = outcome.Describe() + "server:\n" + Tail(server.Log());
  ASSERT_TRUE(outcome.enough) << context;
  const std::vector<ReceivedUnit>& units = outcome.streams[0].units;
  std::size_t first = 0;
  while (first < units.size() && !units[first].synchronized) ++first;
  ASSERT_GT(first, 0u) << "the first unit came after a sender report\n" << context;
  for (std::size_t i = first; i < units.size(); ++i) EXPECT_TRUE(units[i].synchronized) << "unit " << i;
  // Across the change the time moves on by what the time stamps say (nothing, or a frame), give or take
  // what the server's clock and its packets' departure disagree by.
  const double step = Seconds(units[first].presentation) - Seconds(units[first - 1].presentation);
  constexpr double kFrame = 1.0 / kVideoFrameRate;
  constexpr double kTolerance = 0.05;
  EXPECT_GE(step, -kTolerance) << context;
  EXPECT_LE(step, kFrame + kTolerance) << context;
  EXPECT_NE(server.Log().find("stream 0: RTCP from the client: RR from"), std::string::npos) << context;
}

INSTANTIATE_TEST_SUITE_P(Carriers, RtcpPlay, kCarriers, [](const auto& info) { return CarrierSuffix(info.param); });

// ---- Keep-alives ----

class KeepAlivePlay : public MediaEndToEnd, public ::testing::WithParamInterface<Carrier> {};

// The server names a short session time-out; the player keeps the session alive at half of it, as the
// session driver does, through the whole clip, and the TEARDOWN still finds the session.
TEST_P(KeepAlivePlay, KeepsTheSessionThatTheServerTimesOut) {
  constexpr int kTimeout = 2;
  const Format long_video{"H264Long", "h264", ClipKind::kH264Long, "video", "H264"};
  GstRtspServer::Options options = ServerFor(GetParam(), {Mount("/long", {&long_video})});
  options.session_timeout_seconds = kTimeout;
  GstRtspServer server(options);
  ASSERT_TRUE(server.ok()) << server.Log();
  const PlayOutcome outcome = ExpectPlaysBack(
      server, {.path = "/long", .carrier = GetParam(), .limit = std::chrono::seconds(3 * kLongClipSeconds)},
      {&long_video});
  EXPECT_EQ(outcome.session_timeout, static_cast<unsigned>(kTimeout)) << outcome.Describe();
  EXPECT_GE(outcome.keep_alives_answered, kLongClipSeconds * 2 / kTimeout - 1) << outcome.Describe();
}

INSTANTIATE_TEST_SUITE_P(Carriers, KeepAlivePlay, kCarriers,
                         [](const auto& info) { return CarrierSuffix(info.param); });

// ---- Descriptors above 1024 ----

// Holds the process's descriptors up to past FD_SETSIZE, so that every socket the layer opens is above it.
class DescriptorsAbove1024 {
 public:
  static constexpr int kHeld = 1100;

  DescriptorsAbove1024() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 4096 && limit.rlim_max >= 4096) {
      limit.rlim_cur = 4096;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (int i = 0; i < kHeld; ++i) {
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      held_.push_back(fd);
    }
  }
  ~DescriptorsAbove1024() {
    for (int fd : held_) close(fd);
  }
  bool ok() const { return held_.size() == kHeld && held_.back() > FD_SETSIZE; }

 private:
  std::vector<int> held_;
};

class HighDescriptorPlay : public MediaEndToEnd, public ::testing::WithParamInterface<Carrier> {};

// Every socket of the layer is then above FD_SETSIZE, and the select sets still hold them.
TEST_P(HighDescriptorPlay, GivesBackBothStreams) {
  GstRtspServer server(ServerFor(GetParam(), {Mount("/av", kVideoAndAudio)}));
  ASSERT_TRUE(server.ok()) << server.Log();
  DescriptorsAbove1024 held;
  ASSERT_TRUE(held.ok()) << "could not hold " << DescriptorsAbove1024::kHeld << " descriptors";
  const PlayOutcome outcome = ExpectPlaysBack(server, {.path = "/av", .carrier = GetParam()}, kVideoAndAudio);
  EXPECT_GT(outcome.highest_descriptor, FD_SETSIZE) << outcome.Describe();
}

INSTANTIATE_TEST_SUITE_P(Carriers, HighDescriptorPlay, kCarriers,
                         [](const auto& info) { return CarrierSuffix(info.param); });

}  // namespace
}  // namespace corvane::test::e2e
