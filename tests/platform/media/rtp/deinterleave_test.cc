/*
 * Exercises RtpDeInterleave, which splits the bytes of an RTSP connection into RTSP messages, RTP
 * packets and RTCP packets. Most tests share one table of streams, each with the handler calls and
 * the unconsumed tail it must give. Feed plays the caller: it appends a piece to a buffer, has the
 * complete parts consumed, and keeps the rest in front of the next piece. Calls are recorded as
 * lines of text, so whole runs can be compared. The table is fed whole, then cut in many places,
 * then joined into one stream, since the cuts must not change the calls.
 */
#include "platform/media/rtp/deinterleave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/payload/payload_test_util.h"

namespace media {
namespace {

// A frame on a channel around a packet given in hex.
std::string Frame(std::uint8_t channel, std::string_view packet_hex) {
  const auto packet = test::Hex(packet_hex);
  std::string frame = {'$', static_cast<char>(channel), static_cast<char>(packet.size() >> 8),
                       static_cast<char>(packet.size() & 0xff)};
  return frame + std::string(packet.begin(), packet.end());
}

const std::string kRtp = "80 60 00 01 00 00 00 02 00 00 00 03 41 42";  // RTP, payload "AB"
const std::string kRtcp = "80 c9 00 01 00 00 00 05";                   // an empty receiver report
const std::string kReply = "RTSP/1.0 200 OK\r\nCSeq: 4\r\nSession: 12345678\r\n\r\n";
// The body holds both marks that can open a piece, '$' and RTSP/, so only honouring Content-Length
// keeps it in one message.
const std::string kSdp = "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\na=note:$ and RTSP/ in a body\r\n";
// kSdp must stay defined above this line: constants of one file are initialised in order, and its
// size is read here.
const std::string kDescribeReply =
    "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(kSdp.size()) +
    "\r\n\r\n" + kSdp;
// The header name is in lower case with a space before the colon; if it were not recognised,
// "hello" would be missing from the message.
const std::string kServerRequest =
    "SET_PARAMETER rtsp://cam/media RTSP/1.0\r\nCSeq: 9\r\ncontent-length : 5\r\n\r\nhello";
const std::string kBareLfReply = "RTSP/1.0 200 OK\nCSeq: 5\n\n";
// There is no blank line, and the 25 bytes before the filler push the text past the cap.
const std::string kLongLine = "RTSP/1.0 200 OK\r\nX-Long: " + std::string(kMaxRtspMessageBytes, 'x');
// The 70000 bytes must stay above kMaxRtspMessageBytes, or the case built on this no longer
// reaches the cap.
const std::string kLongBody = "RTSP/1.0 200 OK\r\nContent-Length: 70000\r\n\r\n" + std::string(70000, 'b');

// What the handlers saw, one line per call.
std::string Text(std::string_view text) {
  if (text.size() <= 200) return "text " + std::string(text);
  return "text [" + std::to_string(text.size()) + "] " + std::string(text.substr(0, 24)) + "...";
}
std::string Packet(const char* kind, std::uint8_t channel, const std::string& hex) {
  return std::string(kind) + " " + std::to_string(channel) + " " + hex;
}

struct Result {
  std::vector<std::string> calls;
  std::string tail;
};

// Feeds the stream in the given pieces as a caller does: the tail stays in front of the next piece.
Result Feed(const std::string& stream, const std::vector<std::size_t>& cuts) {
  Result result;
  const TextHandler text = [&](const std::uint8_t* data, std::size_t length) {
    result.calls.push_back(Text({reinterpret_cast<const char*>(data), length}));
  };
  auto packets = [&](const char* kind) {
    // kind is captured by value because the parameter is gone once the inner lambda is returned;
    // result outlives both handlers.
    return [&result, kind](std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
      result.calls.push_back(Packet(kind, channel, test::ToHex({data, data + length})));
    };
  };
  const PacketHandler rtcp = packets("rtcp");
  const PacketHandler rtp = packets("rtp");
  std::vector<std::uint8_t> buffer;
  std::size_t from = 0;
  auto next = cuts.begin();
  while (from < stream.size()) {
    const std::size_t to = next == cuts.end() ? stream.size() : *next++;
    buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(from),
                  stream.begin() + static_cast<std::ptrdiff_t>(to));
    from = to;
    const std::uint8_t* rest = RtpDeInterleave(buffer.data(), buffer.data() + buffer.size(), text, rtcp, rtp);
    // rest points into buffer, so its offset is taken before erase moves the bytes. What stays is
    // the incomplete piece, which the next round completes.
    buffer.erase(buffer.begin(), buffer.begin() + (rest - buffer.data()));
  }
  result.tail.assign(buffer.begin(), buffer.end());
  return result;
}

// An empty tail, the default, means that the whole stream must be consumed, garbage included.
struct Case {
  const char* name;
  std::string stream;
  std::vector<std::string> calls;
  std::string tail = "";
};

// Even channels count as RTP and odd ones as RTCP, whatever their number: 6 is RTP, 201 is RTCP.
// Text beyond the cap is handed over up to the cap, and what remains of it is skipped as garbage
// until the next frame. The row with '$' but no packet gives its length, 13, explicitly because
// the literal holds zero bytes; its frames of 0 and 5 bytes are consumed without a call.
const Case kCases[] = {
    {"reply, then media",
     kReply + Frame(0, kRtp) + Frame(1, kRtcp),
     {Text(kReply), Packet("rtp", 0, kRtp), Packet("rtcp", 1, kRtcp)}},
    {"media before the reply", Frame(0, kRtp) + kReply, {Packet("rtp", 0, kRtp), Text(kReply)}},
    {"a body with '$' and RTSP/ in it",
     kDescribeReply + Frame(2, kRtp),
     {Text(kDescribeReply), Packet("rtp", 2, kRtp)}},
    {"request from the server",
     Frame(0, kRtp) + kServerRequest + Frame(1, kRtcp),
     {Packet("rtp", 0, kRtp), Text(kServerRequest), Packet("rtcp", 1, kRtcp)}},
    {"bare LF line ends", kBareLfReply + Frame(0, kRtp), {Text(kBareLfReply), Packet("rtp", 0, kRtp)}},
    {"stray CR LF", "\r\n" + Frame(0, kRtp) + "\r\n\n\r" + kReply + "\r\n", {Packet("rtp", 0, kRtp), Text(kReply)}},
    {"channels nobody asked for",
     Frame(6, kRtp) + Frame(201, kRtcp),
     {Packet("rtp", 6, kRtp), Packet("rtcp", 201, kRtcp)}},
    {"garbage before a frame", "\x01\x02garbage" + Frame(0, kRtp), {Packet("rtp", 0, kRtp)}},
    {"garbage line before a reply", "junk RTSP/1.0 200\r\n" + kReply, {Text(kReply)}},
    {"garbage line before a request", "x\n" + kServerRequest, {Text(kServerRequest)}},
    {"a reply not at a line start is garbage", "junk" + kReply + Frame(0, kRtp), {Packet("rtp", 0, kRtp)}},
    {"lower-case method", "options * RTSP/1.0\r\n\r\n" + Frame(0, kRtp), {Packet("rtp", 0, kRtp)}},
    {"request line without a version", "OPTIONS * HTTP/1.1\r\n\r\n" + Frame(0, kRtp), {Packet("rtp", 0, kRtp)}},
    {"'$' without a packet",
     std::string("$\x00\x00\x00$\x01\x00\x05\x01\x02\x03\x04\x05", 13) + Frame(0, kRtp),
     {Packet("rtp", 0, kRtp)}},
    {"headers that never end",
     kLongLine + Frame(0, kRtp),
     {Text(kLongLine.substr(0, kMaxRtspMessageBytes)), Packet("rtp", 0, kRtp)}},
    {"a body beyond the cap",
     kLongBody + Frame(0, kRtp),
     {Text(kLongBody.substr(0, kMaxRtspMessageBytes)), Packet("rtp", 0, kRtp)}},
    {"a garbage line beyond the cap",
     std::string(kMaxRtspMessageBytes, 'g') + "RTSP/1.0 200 OK\r\n\r\n",
     {Text("RTSP/1.0 200 OK\r\n\r\n")}},
    {"a frame cut short stays", kReply + Frame(0, kRtp).substr(0, 9), {Text(kReply)}, Frame(0, kRtp).substr(0, 9)},
    {"a reply cut short stays", Frame(0, kRtp) + kReply.substr(0, 20), {Packet("rtp", 0, kRtp)}, kReply.substr(0, 20)},
    {"a body cut short stays",
     kDescribeReply.substr(0, kDescribeReply.size() - 1),
     {},
     kDescribeReply.substr(0, kDescribeReply.size() - 1)},
    {"the start of RTSP/ stays", Frame(0, kRtp) + "RTS", {Packet("rtp", 0, kRtp)}, "RTS"},
};

TEST(RtpDeInterleave, Cases) {
  for (const Case& c : kCases) {
    const Result result = Feed(c.stream, {});
    EXPECT_EQ(result.calls, c.calls) << c.name;
    EXPECT_EQ(result.tail, c.tail) << c.name;
  }
}

// Every cut of the short cases; of the long ones, a cut every 61 bytes and every cut around the cap.
std::vector<std::size_t> Cuts(std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 1; cut < size; ++cut) {
    // Covers the 17 cuts from 8 bytes before the cap to 8 after it, where a message is just short
    // of, at or just over the limit.
    const bool near_cap = cut + 8 >= kMaxRtspMessageBytes && cut <= kMaxRtspMessageBytes + 8;
    if (size <= 4096 || cut % 61 == 0 || near_cap) cuts.push_back(cut);
  }
  return cuts;
}

TEST(RtpDeInterleave, AnySplitGivesTheSameCalls) {
  for (const Case& c : kCases) {
    // The runs are compared with the uncut one and not with the table, so a failure here means
    // that the result depends on the split.
    const Result whole = Feed(c.stream, {});
    // Byte by byte costs a long case quadratic time: those go in pieces of 1000 bytes.
    std::vector<std::size_t> pieces;
    const std::size_t piece = c.stream.size() <= 4096 ? 1 : 1000;
    for (std::size_t cut = piece; cut < c.stream.size(); cut += piece) pieces.push_back(cut);
    const Result piecewise = Feed(c.stream, pieces);
    EXPECT_EQ(piecewise.calls, whole.calls) << c.name << ", fed in pieces of " << piece;
    EXPECT_EQ(piecewise.tail, whole.tail) << c.name << ", fed in pieces of " << piece;
    for (const std::size_t cut : Cuts(c.stream.size())) {
      const Result split = Feed(c.stream, {cut});
      // ASSERT stops at the first bad cut; otherwise one fault could be reported for thousands of
      // them.
      ASSERT_EQ(split.calls, whole.calls) << c.name << ", cut at " << cut;
      ASSERT_EQ(split.tail, whole.tail) << c.name << ", cut at " << cut;
    }
  }
}

TEST(RtpDeInterleave, AllCasesInOneStream) {
  // The cases one after another, without their tails: the calls add up, whatever the split.
  std::string stream;
  std::vector<std::string> calls;
  for (const Case& c : kCases) {
    // A case with a tail ends in an unfinished piece, which would swallow the start of the next
    // case. Long streams are left out because the loop below feeds everything again for each cut.
    if (!c.tail.empty() || c.stream.size() > 4096) continue;
    stream += c.stream;
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
  }
  EXPECT_EQ(Feed(stream, {}).calls, calls);
  for (std::size_t cut = 1; cut < stream.size(); ++cut) {
    // Makes three pieces, the middle one of up to 7 bytes, so a header can be spread over all
    // three. The minimum keeps the second cut within the stream, as Feed requires.
    const std::size_t second = std::min(stream.size(), cut + 7);
    ASSERT_EQ(Feed(stream, {cut, second}).calls, calls) << "cut at " << cut;
  }
}

TEST(RtpDeInterleave, TheCallerMayPairChannelsItsOwnWay) {
  const std::string stream = Frame(1, kRtp) + Frame(2, kRtcp) + Frame(3, kRtp);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::vector<std::string> calls;
  const auto record = [&](const char* kind) {
    return [&calls, kind](std::uint8_t channel, const std::uint8_t*, std::size_t) {
      calls.push_back(std::string(kind) + " " + std::to_string(channel));
    };
  };
  // Replaces the odd-channel rule: without it, 1 and 3 would be RTCP and 2 would be RTP.
  const ChannelTest rtcp_on_two = [](std::uint8_t channel) { return channel == 2; };
  EXPECT_EQ(RtpDeInterleave(begin, begin + stream.size(), nullptr, record("rtcp"), record("rtp"), rtcp_on_two),
            begin + stream.size());
  EXPECT_EQ(calls, (std::vector<std::string>{"rtp 1", "rtcp 2", "rtp 3"}));
}

TEST(RtpDeInterleave, MissingHandlersDropTheirPieces) {
  const std::string stream = kReply + Frame(0, kRtp) + Frame(1, kRtcp);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(stream.data());
  // The result is still the end of the stream: pieces without a handler are consumed and do not
  // stay in the caller's buffer.
  EXPECT_EQ(RtpDeInterleave(begin, begin + stream.size(), nullptr, nullptr, nullptr), begin + stream.size());
  EXPECT_EQ(RtpDeInterleave(begin, begin, nullptr, nullptr, nullptr), begin);
}

}  // namespace
}  // namespace media
