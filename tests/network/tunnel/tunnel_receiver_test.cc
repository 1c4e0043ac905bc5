// The tunnel's receive path: the accumulator's growth within its bound, and the receiver's promise that any
// split of the byte stream into chunks gives the same pieces to the same handlers, in stream order.
#include "network/tunnel/tunnel_receiver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "network/tunnel/byte_accumulator.h"

namespace transport {
namespace {

using Bytes = std::vector<std::uint8_t>;

// In the second row 65000 + 1000 exceeds 65536, so the capacity grows by 1000 rounded up to 4096,
// giving 69632. In the third, 65536 + 73728 would pass the bound of 131072 and is held there. At
// the bound only the free room is taken: 131072 - 100000 = 31072. The caller must look at the
// returned count, since the rest of the chunk was not stored.
TEST(ByteAccumulatorTest, ItGrowsInUnitsUpToItsBoundAndTakesWhatFits) {
  struct Case {
    const char* name;
    std::uint32_t held;
    std::size_t chunk;
    std::uint32_t capacity;  // after the append
    std::size_t taken;
  };
  const Case cases[] = {
      {"fits the free room exactly", 65000, 536, 65536, 536},
      {"grows by the chunk rounded up", 65000, 1000, 69632, 1000},
      {"grows no further than the bound", 0, 70000, 131072, 70000},
      {"takes what fits at the bound", 100000, 40000, 131072, 31072},
      {"takes nothing when full", 131072, 10, 131072, 0},
  };
  const Bytes filler(200000, 0x55);
  for (const Case& c : cases) {
    mem::ByteAccumulator held;
    while (held.used() < c.held) held.Append(filler.data(), std::min<std::size_t>(c.held - held.used(), 60000));
    ASSERT_EQ(held.used(), c.held) << c.name;
    EXPECT_EQ(held.Append(filler.data(), c.chunk), c.taken) << c.name;
    EXPECT_EQ(held.capacity(), c.capacity) << c.name;
    EXPECT_EQ(held.used(), c.held + c.taken) << c.name;
  }

  mem::ByteAccumulator held;
  const Bytes stream = {1, 2, 3, 4, 5};
  held.Append(stream.data(), stream.size());
  // The remaining bytes are again found from data() on.
  held.Consume(2);
  EXPECT_EQ(Bytes(held.data(), held.data() + held.used()), (Bytes{3, 4, 5}));
  // Asking for 10 when 3 are held empties the accumulator and does not wrap the count below zero.
  held.Consume(10);
  EXPECT_EQ(held.used(), 0u);
}

// A stream of RTSP messages and interleaved packets, with the handler calls it must give.
struct Stream {
  Bytes bytes;
  std::vector<std::string> expected;

  // Adds to the input and to the expected calls together, so the two stay in the same order.
  void Text(const std::string& message) {
    bytes.insert(bytes.end(), message.begin(), message.end());
    expected.push_back("text " + message);
  }
  // The length must be from 1 to 65535: the first byte is always written, and the frame header has
  // two bytes for the size. Seeds make packets of equal length differ, so a mix-up shows in the
  // checksum.
  void Packet(std::uint8_t channel, std::size_t length, std::uint8_t seed) {
    Bytes packet(length);
    for (std::size_t i = 0; i < length; ++i) packet[i] = static_cast<std::uint8_t>(seed + i * 7);
    packet[0] = 0x80;  // version 2
    // Odd channels carry RTCP, where the second byte is the packet type; 200 is a sender report.
    if (channel % 2 == 1 && length > 1) packet[1] = 200;
    // The size is big-endian, so 1400 is written as 5, 120 (5 * 256 + 120).
    const Bytes frame = {'$', channel, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    expected.push_back(Describe(channel % 2 == 1 ? "rtcp" : "rtp", channel, packet.data(), length));
  }
  // Adds bytes without an expected call: the receiver has to pass over them and find the next
  // item.
  void Noise(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

  // Stands for a packet by kind, channel, length and a checksum that wraps at 32 bits, which keeps
  // failure output short even for 64 KiB. Both the stream and the recorder use it, so their
  // entries can be compared as strings.
  static std::string Describe(const char* kind, std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum = sum * 31 + data[i];
    return std::string(kind) + " " + std::to_string(channel) + " " + std::to_string(length) + " " + std::to_string(sum);
  }
};

// Owns a receiver and writes each handler call down in the form that Stream expects. The receiver
// is held by pointer so that a test can delete it from inside a handler.
class Recorder {
 public:
  Recorder()
      : receiver_(std::make_unique<TunnelReceiver>(
            [this](const std::uint8_t* data, std::size_t length) {
              calls.push_back("text " + std::string(reinterpret_cast<const char*>(data), length));
              // Runs after the call was recorded, because the hook may delete the receiver and
              // with it this handler.
              if (on_text) on_text();
            },
            [this](std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
              calls.push_back(Stream::Describe("rtcp", channel, data, length));
            },
            [this](std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
              calls.push_back(Stream::Describe("rtp", channel, data, length));
            },
            media::IsOddChannel)) {}

  // Feeds the stream in chunks of the given sizes, repeated; the last chunk takes the rest.
  void Feed(const Bytes& bytes, const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    // The receiver is checked before each chunk, as a handler may have deleted it during the one
    // before. The sizes must not be empty or all zero, or the loop could not advance.
    for (std::size_t i = 0; at < bytes.size() && receiver_; ++i) {
      const std::size_t n = std::min(sizes[i % sizes.size()], bytes.size() - at);
      receiver_->Receive(bytes.data() + at, n);
      at += n;
    }
  }
  std::unique_ptr<TunnelReceiver>& receiver() { return receiver_; }

  std::vector<std::string> calls;
  std::function<void()> on_text;

 private:
  std::unique_ptr<TunnelReceiver> receiver_;
};

Stream SmallStream() {
  Stream s;
  s.Text("RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE\r\n\r\n");
  s.Packet(0, 20, 1);
  s.Noise("\r\n");
  s.Packet(1, 28, 2);
  // The body is "v=0", CR LF and "o=- 1", 10 bytes in all. It has no line end of its own, so only
  // Content-Length tells where the packet after it starts.
  s.Text("RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 10\r\n\r\nv=0\r\no=- 1");
  s.Packet(2, 5, 3);
  s.Text("GET_PARAMETER rtsp://cam/ RTSP/1.0\r\nCSeq: 9\r\n\r\n");
  s.Packet(0, 4, 4);
  return s;
}

TEST(TunnelReceiverTest, AnySplitOfASmallStreamGivesTheSameCalls) {
  const Stream stream = SmallStream();
  // Cut 0 stands for the whole stream in one chunk. Any other value splits it in two at that byte,
  // which covers cuts inside frame headers, header lines and the body.
  for (std::size_t cut = 0; cut <= stream.bytes.size(); ++cut) {
    Recorder recorder;
    recorder.Feed(stream.bytes, {cut == 0 ? stream.bytes.size() : cut, stream.bytes.size()});
    ASSERT_EQ(recorder.calls, stream.expected) << "cut at " << cut;
  }
  // Small repeated chunks spread even a 4-byte frame header over several calls.
  for (const std::size_t size : {1, 2, 3, 5, 7}) {
    Recorder recorder;
    recorder.Feed(stream.bytes, {size});
    ASSERT_EQ(recorder.calls, stream.expected) << "chunks of " << size;
  }
}

TEST(TunnelReceiverTest, AnySplitOfAStreamBeyondTheBoundLosesNothing) {
  // Key-frame bursts: frames of up to 64 KiB, several times the accumulator's bound in all.
  Stream stream;
  for (int i = 0; i < 20; ++i) {
    // Every third frame has the largest size, 65535. These seven alone make 458745 bytes, more
    // than three times the bound of 131072.
    stream.Packet(0, i % 3 == 0 ? 65535 : 1400 + 997 * i, static_cast<std::uint8_t>(i));
    if (i % 4 == 0) stream.Packet(1, 52, static_cast<std::uint8_t>(i));
    if (i == 6) stream.Text("RTSP/1.0 200 OK\r\nCSeq: 7\r\nSession: 1\r\n\r\n");
  }
  ASSERT_GT(stream.bytes.size(), 3u * mem::ByteAccumulator::kMaximumSize);
  // A fixed seed gives the same sizes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::size_t> random_sizes;
  random_sizes.reserve(64);
  for (int i = 0; i < 64; ++i) random_sizes.push_back(1 + random() % 120000);
  // The sizes sit around the limits: 131072 is the accumulator's bound, and 65539 is the largest
  // frame with its 4 header bytes. The first split hands over everything at once, so a single
  // Receive has to take in and deliver by turns.
  const std::vector<std::vector<std::size_t>> splits = {
      {stream.bytes.size()}, {120000}, {131072}, {65536}, {65539}, {4096}, {1, 119999}, random_sizes};
  for (const auto& sizes : splits) {
    Recorder recorder;
    recorder.Feed(stream.bytes, sizes);
    EXPECT_EQ(recorder.calls, stream.expected) << "first chunk " << sizes[0];
    // Even a chunk larger than the bound must not push the capacity past it.
    EXPECT_LE(recorder.receiver()->held().capacity(), mem::ByteAccumulator::kMaximumSize);
  }
}

TEST(TunnelReceiverTest, AClearedReceiverStartsANewStream) {
  const Stream stream = SmallStream();
  Recorder recorder;
  // 30 bytes end inside the "Public" line, 4 characters after the CSeq line, so no handler has
  // been called yet. Were they kept, the new stream's first message would come out with them in
  // front.
  recorder.Feed(Bytes(stream.bytes.begin(), stream.bytes.begin() + 30), {30});  // half a message
  recorder.receiver()->Clear();
  recorder.Feed(stream.bytes, {stream.bytes.size()});
  EXPECT_EQ(recorder.calls, stream.expected);
}

TEST(TunnelReceiverTest, AHandlerMayDeleteTheReceiver) {
  const Stream stream = SmallStream();
  Recorder recorder;
  recorder.on_text = [&recorder] { recorder.receiver().reset(); };
  // The whole stream is passed in one call, so the receiver is deleted in the middle of Receive
  // with most of the bytes still to handle.
  recorder.Feed(stream.bytes, {stream.bytes.size()});
  // The first message went out; nothing after it did, and nothing touched the receiver that was gone.
  EXPECT_EQ(recorder.calls, std::vector<std::string>{stream.expected[0]});
}

}  // namespace
}  // namespace transport
