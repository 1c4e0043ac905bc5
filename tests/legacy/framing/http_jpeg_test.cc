// HTTP server-push JPEG parts: the part found by its Content-Length, the frame header in APP2, and the
// lengths and searches held to the bytes received.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "legacy/framing/framed_stream_parser.h"
#include "stream_builder.h"

namespace corvane::legacy::test {
namespace {

// Seconds and milliseconds differ from zero and from each other, so a header read at the wrong
// place, or not read, shows up in the frame record.
const Bytes kHeader = FrameHeader({.tag = "JPEG", .seconds = 99, .milliseconds = 5});

// The size is given apart from the vector so that a test can show the parser less than the buffer
// holds. It must not exceed bytes.size(), and the vector has to outlive the view.
std::string_view View(const Bytes& bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes.data()), size};
}

TEST(HttpJpegTest, TwoPartsGiveTwoFramesAndAPartialThirdWaits) {
  FramedStreamParser parser(kCodecJpeg, kAudioCodecPcmu, nullptr);
  const Bytes first = JpegWithHeader(kHeader, 50);
  const Bytes second = JpegWithHeader(FrameHeader({.tag = "jpeg", .flags = kPFrame}), 70);
  const Bytes third = JpegPart(JpegWithHeader(kHeader, 90));
  // The cut removes the closing line end and the last 18 bytes of the third JPEG: its
  // Content-Length is complete but its body is not.
  const Bytes stream = Cat({JpegPart(first), JpegPart(second), Bytes(third.begin(), third.end() - 20)});
  const FeedResult result = Feed(parser, Framing::kJpeg, stream, 0);
  ASSERT_FALSE(result.failed) << result.error;
  ASSERT_EQ(result.frames.size(), 2u);
  EXPECT_EQ(result.frames[0].payload, first) << "the whole JPEG is the payload";
  EXPECT_EQ(result.frames[0].seconds, 99u);
  EXPECT_EQ(result.frames[0].milliseconds, 5u);
  EXPECT_EQ(result.frames[1].payload, second);
  EXPECT_EQ(result.frames[1].kind, FrameKind::kP);
  // Content-Length counts the JPEG alone, so the two bytes of line end behind the second JPEG are
  // not consumed with it and lead what remains.
  EXPECT_EQ(result.left, third.size() - 20 + 2) << "the partial part and the line end before it stay";
}

TEST(HttpJpegTest, BadPartsAreStreamErrors) {
  Bytes noApp2 = JpegWithHeader(kHeader);
  // Two bytes of start marker and the 18-byte APP0 segment put the 0xFF of APP2 at index 20 and
  // its marker code at 21.
  noApp2[21] = 0xE3;  // the APP2 marker becomes APP3
  // The segment length of 8 counts its own two bytes, which leaves six for a frame header that
  // needs 20.
  Bytes shortApp2 = Cat({Bytes{0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x08}, Bytes(kHeader.begin(), kHeader.begin() + 6),
                         Bytes{0xFF, 0xDA}, Bytes(40, 0x11)});
  Bytes noTag = JpegWithHeader(FrameHeader({.tag = "MJPG"}));
  struct Case {
    const char* name;
    Bytes stream;
    std::string error;
  };
  // The length cases carry no body, so the error has to come from the field itself once its line
  // end is there. 4194305 is 4 * 1024 * 1024 + 1, one byte over 4 MiB.
  const Case cases[] = {
      {"length 0", Text("Content-Length: 0\r\n\r\n"), "HTTP content-length header field indicates length 0"},
      {"no digits", Text("Content-Length: many\r\n\r\n"), "HTTP content-length header field indicates length 0"},
      {"negative length", Text("Content-Length: -40\r\n\r\n"),
       "HTTP content-length header field indicates length -40, which does not fit the frame buffer"},
      {"beyond the frame buffer", Text("Content-Length: 4194305\r\n\r\n"),
       "HTTP content-length header field indicates length 4194305, which does not fit the frame buffer"},
      {"no APP2", JpegPart(noApp2), "received media frame without data header"},
      {"APP2 of length 8", JpegPart(shortApp2), "received media frame without data header"},
      {"APP2 without the tag", JpegPart(noTag), "received media frame without data header"},
      {"too small for a header", JpegPart(Bytes{0xFF, 0xD8, 0xFF, 0xD9}), "received media frame without data header"},
      {"not a JPEG", JpegPart(Filler(80)), "received media frame without data header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedStreamParser parser(kCodecJpeg, kAudioCodecPcmu, nullptr);
    const FeedResult result = Feed(parser, Framing::kJpeg, c.stream, 0);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(HttpJpegTest, NothingPastTheReceiveCountIsSearched) {
  // The bytes behind the receive count hold a whole part, as stale bytes of a reused buffer would.
  const Bytes part = JpegPart(JpegWithHeader(kHeader));
  FramedStreamParser parser(kCodecJpeg, kAudioCodecPcmu, nullptr);
  const std::size_t lengthLine = std::string_view(View(part, part.size())).find("Content-Length: ");
  // The field name with its blank has 16 characters: +5 stops inside the name, +17 and +18 show
  // one and two digits without a line end. The last count lacks the closing line end and one byte
  // of the JPEG.
  for (std::size_t count : {std::size_t{0}, lengthLine + 5, lengthLine + 17, lengthLine + 18, part.size() - 3}) {
    // Starting at 7 proves that the parser itself sets the count to 0 when it has to wait.
    std::uint64_t consumed = 7;
    std::string error;
    EXPECT_TRUE(parser.ParseHttpJpeg(View(part, count), consumed, error)) << count << ": " << error;
    EXPECT_EQ(consumed, 0u) << count;
  }
  // Neither is a Content-Length value that has not yet reached its line end: "0" may become "05".
  const Bytes growing = Text("Content-Length: 0");
  std::uint64_t consumed = 7;
  std::string error;
  EXPECT_TRUE(parser.ParseHttpJpeg(View(growing, growing.size()), consumed, error)) << error;
  EXPECT_EQ(consumed, 0u);
}

}  // namespace
}  // namespace corvane::legacy::test
