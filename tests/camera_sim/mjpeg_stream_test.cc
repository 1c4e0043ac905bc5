// The older firmware's Motion JPEG server push on the HTTP port, fetched as the plug-in fetches it: the
// parts, the frame header in each JPEG's APP2 segment, what the JPEGs decode to, the paths, and the faults.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "camera_sim/camera_client.h"
#include "camera_sim/legacy_fixture.h"
#include "camera_sim/rtsp_client.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

// The plug-in's request for a stream, with root's credentials unless `password` is empty.
std::string MjpegRequest(const std::string& path, const std::string& password = "secret") {
  // The query goes out with the path, yet the camera records the path alone: the first test sends
  // "/video2.mjpg?cam=1&camera=1" and expects "/video2.mjpg" in its record.
  std::string request = "GET /" + path +
                        "?cam=1&camera=1 HTTP/1.0\r\nAccept: */*\r\nHost: 192.168.0.1\r\nUser-Agent: asynchttp\r\n"
                        "Cache-Control: no-cache\r\n";
  // An empty password leaves the whole header out instead of sending an empty one, which is how
  // the 401 case without credentials is made.
  if (!password.empty()) request += "Authorization: Basic " + Base64("root:" + password) + "\r\n";
  return request + "\r\n";
}

// The JPEG pictures of the clip file, in order.
std::vector<std::string> ClipPictures() {
  const std::string clip = ReadWholeFile(OlderClips().mjpeg);
  std::vector<std::string> pictures;
  for (std::size_t at = 0; at < clip.size();) {
    // A cut falls only where an EOI (FF D9) is directly followed by an SOI (FF D8). The added 2
    // keeps the EOI with the picture it ends: a match at 100 ends this picture at 102, where the
    // next one starts. The last picture has no SOI after it and runs to the end of the file.
    const std::size_t next = clip.find("\xff\xd9\xff\xd8", at);
    const std::size_t end = next == std::string::npos ? clip.size() : next + 2;
    pictures.push_back(clip.substr(at, end - at));
    at = end;
  }
  return pictures;
}

// One connection to the HTTP port. The request goes out in the constructor, and the answer gathers
// in the socket's buffer, from whose front the methods take. Head() must therefore come before
// NextJpeg(): with the answer's head still in the buffer, NextJpeg() would pair the end of that
// head with the length of the first part.
class MjpegClient {
 public:
  MjpegClient(std::uint16_t port, const std::string& request) : socket_(port) { socket_.Send(request); }

  // The answer's head; empty when none came within `limit`.
  std::string Head(std::chrono::milliseconds limit = 5s) { return socket_.Take(socket_.AwaitText("\r\n\r\n", limit)); }
  // The next part's JPEG, as the plug-in finds it: by the part's Content-Length.
  std::optional<std::string> NextJpeg() {
    // AwaitText gives the offset just after the text, or 0 when it did not come, so this is where
    // the digits start.
    const std::size_t length_at = socket_.AwaitText("Content-Length: ");
    // Waiting for the blank line also ensures that the digits of the length are complete before
    // they are read. What separates the previous JPEG from this part's head is still in the buffer
    // and goes away with the head.
    const std::size_t head_end = socket_.AwaitText("\r\n\r\n");
    if (length_at == 0 || head_end == 0) return std::nullopt;
    const auto length = static_cast<std::size_t>(std::stoul(socket_.buffer().substr(length_at)));
    // Nothing is taken before the whole part is there: a head of 80 bytes and a length of 5000
    // wait for 5080 bytes.
    if (!socket_.Await(head_end + length)) return std::nullopt;
    socket_.Take(head_end);
    return socket_.Take(length);
  }
  TestSocket& socket() { return socket_; }

 private:
  TestSocket socket_;
};

// The frame header in the APP2 segment right after SOI, with the JPEG; none when it is not there.
std::optional<OlderFrame> FrameOf(const std::string& jpeg) {
  // Six bytes are the least that can be read here: the SOI, the APP2 marker and the segment's
  // length, two bytes each.
  if (jpeg.size() < 6 || jpeg.substr(0, 4) != "\xff\xd8\xff\xe2") return std::nullopt;
  // The segment's length counts its own two bytes but not the marker, so a length of 42 means 40
  // bytes of header, starting at offset 6.
  const std::size_t length = BigEndian(jpeg, 4, 2);
  const auto header = ReadFrameHeader(jpeg.substr(6, length - 2));
  // The header has to fill the segment exactly; bytes left over after it count as no header.
  if (!header || header->size() != length - 2) return std::nullopt;
  return OlderFrame{*header, jpeg};
}

TEST(MjpegStream, PushesTheClipsPicturesWithTheFrameHeaderInApp2) {
  auto camera = StartOlderCamera("legacy_channel");
  ASSERT_NE(camera, nullptr);
  MjpegClient client(camera->http_port(), MjpegRequest("video2.mjpg"));
  const std::string head = client.Head();
  EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Type: multipart/x-mixed-replace;boundary="), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;

  const std::vector<std::string> pictures = ClipPictures();
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kJpegPictures));
  std::string stream;
  // Three pictures more than the clip holds, so that the push has to start the clip over: picture
  // kJpegPictures is compared with the clip's picture 0 again.
  for (int i = 0; i < kJpegPictures + 3; ++i) {
    const auto jpeg = client.NextJpeg();
    ASSERT_TRUE(jpeg.has_value()) << "picture " << i;
    const auto frame = FrameOf(*jpeg);
    ASSERT_TRUE(frame.has_value()) << "picture " << i;
    EXPECT_EQ(frame->header.tag, "JPEG");
    EXPECT_EQ(frame->header.type(), 0);
    // The header's length covers all that follows the SOI and the APP2 marker, so a JPEG of 5000
    // bytes says 4996.
    EXPECT_EQ(frame->header.length, jpeg->size() - 4);
    EXPECT_EQ(frame->header.words.size(), 20u);
    // Apart from the segment, the picture is the clip's, byte for byte.
    const std::string& source = pictures[static_cast<std::size_t>(i) % pictures.size()];
    // Both sides start where the original picture goes on after its SOI: at 2 in the clip, and in
    // the pushed JPEG behind the SOI, the marker, the length and the header.
    EXPECT_EQ(jpeg->substr(6 + frame->header.size()), source.substr(2)) << "picture " << i;
    stream += *jpeg;
  }
  const std::string path = WriteTestFile("push.mjpg", stream);
  // The comparison above shows that the bytes are right; this one shows that a decoder still reads
  // the pictures with the extra segment in them.
  EXPECT_TRUE(DecodeLikeTheClip(DecodedPictures(path, "mjpeg"), DecodedClip(OlderClips().mjpeg, "mjpeg")));
  // The client is still connected here, so the request has to be on record while its stream is
  // running, not only once it has ended.
  const ReceivedRequest request = camera->Requests().back();
  EXPECT_EQ(request.path, "/video2.mjpg");
  EXPECT_EQ(request.status, 200);
  EXPECT_EQ(request.user, "root");
}

TEST(MjpegStream, ServesTheAccessNamesOfTheOlderFirmwareOnly) {
  const struct {
    const char* name;
    const char* model;
    std::string request;
    int status;
  } cases[] = {
      {"the first stream", "legacy_channel", MjpegRequest("video1.mjpg"), 200},
      {"a model without access names", "legacy_dotted_small", MjpegRequest("video.mjpg"), 200},
      {"the current firmware", "current", MjpegRequest("video1s1.mjpg"), 404},
      {"no such access name", "legacy_channel", MjpegRequest("video3.mjpg"), 404},
      {"no credentials", "legacy_channel", MjpegRequest("video1.mjpg", ""), 401},
      {"a wrong password", "legacy_channel", MjpegRequest("video1.mjpg", "wrong"), 401},
      {"not a GET", "legacy_channel",
       "POST /video1.mjpg HTTP/1.0\r\nAuthorization: Basic " + Base64("root:secret") + "\r\nContent-Length: 0\r\n\r\n",
       405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto camera = StartOlderCamera(c.model);
    ASSERT_NE(camera, nullptr);
    MjpegClient client(camera->http_port(), c.request);
    const std::string head = client.Head();
    // Thirteen characters are "HTTP/1.0 " (9), the three digits of the status and the blank after
    // them.
    EXPECT_EQ(head.substr(0, 13), "HTTP/1.0 " + std::to_string(c.status) + " ") << head;
  }
  // Without a Motion JPEG clip.
  std::string error;
  // Started directly, with the account but no clip, so the credentials and the access name are
  // both right and the missing clip alone decides the answer.
  auto bare = SimulatedCamera::Start({.model = "legacy_channel", .accounts = {{"root", "secret"}}}, &error);
  ASSERT_NE(bare, nullptr) << error;
  MjpegClient client(bare->http_port(), MjpegRequest("video2.mjpg"));
  EXPECT_EQ(client.Head().substr(0, 13), "HTTP/1.0 503 ");
}

TEST(MjpegStream, TheFrameHeaderCarriesTheStreamsChannelEvents) {
  auto camera = StartOlderCamera("legacy_channel");
  ASSERT_NE(camera, nullptr);
  // Set before the client connects, so that the very first picture already has to carry both
  // events.
  camera->SetMotion(1, true);
  camera->SetInput(0, true);
  MjpegClient client(camera->http_port(), MjpegRequest("video2.mjpg"));
  ASSERT_FALSE(client.Head().empty());
  const auto jpeg = client.NextJpeg();
  ASSERT_TRUE(jpeg.has_value());
  const auto frame = FrameOf(*jpeg);
  ASSERT_TRUE(frame.has_value());
  EXPECT_TRUE(frame->header.motion(1));
  EXPECT_FALSE(frame->header.motion(0) || frame->header.motion(2));
  EXPECT_TRUE(frame->header.input(0));
  EXPECT_EQ(frame->header.pir_item(), 0xe0);

  camera->CorruptStreams();
  // Pictures pushed before the call may still be on their way, so the test does not say which of
  // the next four is the corrupt one.
  std::string tags;
  for (int i = 0; i < 4; ++i) {
    const auto next = client.NextJpeg();
    ASSERT_TRUE(next.has_value());
    const auto corrupt = FrameOf(*next);
    ASSERT_TRUE(corrupt.has_value());
    tags += corrupt->header.tag + " ";
  }
  // The first and the last match being the same means at most one corrupt header. That also holds
  // when there is none, as both are then npos, so the next check asks for at least one.
  EXPECT_EQ(tags.find("XXXX"), tags.rfind("XXXX")) << tags;
  EXPECT_NE(tags.find("XXXX"), std::string::npos) << tags;
}

TEST(MjpegStream, FaultsStallCloseCutAndDelayTheStream) {
  auto camera = StartOlderCamera("legacy_channel");
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->http_port();

  MjpegClient stalled(port, MjpegRequest("video2.mjpg"));
  ASSERT_FALSE(stalled.Head().empty());
  ASSERT_TRUE(stalled.NextJpeg().has_value());
  camera->StallHttpStreams(true);
  // Pictures sent before the stall took hold are read away first; otherwise they would break the
  // silence that the next line expects.
  ASSERT_TRUE(stalled.socket().Drain(100ms));
  EXPECT_TRUE(stalled.socket().SilentFor(200ms));
  camera->StallHttpStreams(false);
  EXPECT_TRUE(stalled.NextJpeg().has_value());

  camera->CloseHttpStreams();
  EXPECT_EQ(stalled.socket().WaitForEnd(2s), SocketEnd::kClosed);

  // Times(1) uses the fault up on the next request, so the later client for the same path is not
  // cut as well.
  camera->AddFault(Fault::Cut(1000).On("video2.mjpg").Times(1));
  MjpegClient cut(port, MjpegRequest("video2.mjpg"));
  // Nothing has been taken from this buffer, so the 1000 bytes count from the start of the answer,
  // its head included. Asking for one byte more has to fail.
  EXPECT_FALSE(cut.socket().Await(1001, 2s)) << "the camera closes after 1000 bytes";
  EXPECT_EQ(cut.socket().buffer().size(), 1000u);
  EXPECT_EQ(cut.socket().WaitForEnd(2s), SocketEnd::kClosed);
  EXPECT_EQ(camera->Requests().back().fault, "cut");

  camera->AddFault(Fault::Delay(300ms).On("video2.mjpg").Times(1));
  // Read before the client is made, because its constructor already sends the request.
  const auto asked = std::chrono::steady_clock::now();
  MjpegClient late(port, MjpegRequest("video2.mjpg"));
  EXPECT_FALSE(late.Head().empty());
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 300ms);
  EXPECT_TRUE(late.NextJpeg().has_value());
}

}  // namespace
}  // namespace corvane::camera_sim::test
