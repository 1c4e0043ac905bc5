/*
 * Checks the parsers and formatters for single RTSP header values: Session, Transport, RTP-Info,
 * Range, Content-Type and Public. Most tests walk a table whose rows hold the raw text and the
 * fields expected from it, with SCOPED_TRACE naming the failing row. An empty optional stands for
 * a value that was absent or unusable. The parsers forgive a bad parameter by leaving it out, but
 * refuse a value whose main part is broken. The formatters are compared with exact text, and
 * Transport is also parsed back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/rtsp/content_headers.h"
#include "platform/media/rtsp/range_header.h"
#include "platform/media/rtsp/rtp_info_header.h"
#include "platform/media/rtsp/session_header.h"
#include "platform/media/rtsp/transport_header.h"

namespace media {
namespace {

TEST(SessionHeader, IdAndTimeout) {
  struct Case {
    const char* name;
    std::string value;
    // Empty when the whole header must be refused; the timeout column is then not compared.
    std::optional<std::string> id;
    std::uint32_t timeout;
  };
  // A missing, zero or unreadable timeout falls back to 60 and keeps the id. The malformed row
  // ends in the letter O, and 99999999999 does not fit 32 bits (at most 4294967295). The control
  // character row is two literals because a hex escape takes in all hex digits that follow, so
  // "\x01cd" would be one escape.
  const Case cases[] = {
      {"id only: 60 s", "47112344", "47112344", 60},
      {"timeout", "47112344;timeout=30", "47112344", 30},
      {"blanks and case", " 4A2F ; Timeout = 15 ", "4A2F", 15},
      {"other parameter first", "abc;x=1;timeout=120", "abc", 120},
      {"zero timeout: default", "abc;timeout=0", "abc", 60},
      {"malformed timeout: default", "abc;timeout=1O", "abc", 60},
      {"overlong timeout: default", "abc;timeout=99999999999", "abc", 60},
      {"empty id", ";timeout=60", std::nullopt, 0},
      {"blank inside the id", "ab cd", std::nullopt, 0},
      {"control character",
       "ab\x01"
       "cd",
       std::nullopt, 0},
      {"too long", std::string(kMaxSessionIdBytes + 1, 'a'), std::nullopt, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<SessionHeader> session = ParseSessionHeader(test.value);
    // Stops the test on a mismatch, so that neither optional is dereferenced empty below. Rows
    // where both are empty are done at this point.
    ASSERT_EQ(session.has_value(), test.id.has_value());
    if (!session) continue;
    EXPECT_EQ(session->id, *test.id);
    EXPECT_EQ(session->timeout_seconds, test.timeout);
  }
}

TEST(TransportHeader, RepliesCamerasSend) {
  using Delivery = TransportParameters::Delivery;
  struct Case {
    const char* name;
    const char* value;
    bool tcp;
    Delivery delivery;
    // ChannelPair serves for interleaved channels and for UDP ports alike, so its numbers must
    // hold 300 as well as 50001.
    std::optional<ChannelPair> interleaved;
    std::optional<ChannelPair> client_port;
    std::optional<ChannelPair> server_port;
    const char* source;
    // Written as hex digits in the header: "0000ABCD" is 0xABCD, and leading zeros beyond eight
    // digits still give a 32-bit value.
    std::optional<std::uint32_t> ssrc;
  };
  // A lone channel stands for a pair with the next one, so "interleaved=2" gives 2 and 3. Channel
  // numbers are one byte on the wire, so 300-301 is dropped, yet the rest of that row still
  // parses. Names and keywords match in any case, with blanks allowed around separators and inside
  // "5000 - 5001".
  const Case cases[] = {
      {"interleaved",
       "RTP/AVP/TCP;unicast;interleaved=0-1",
       true,
       Delivery::kUnicast,
       ChannelPair{0, 1},
       {},
       {},
       "",
       {}},
      {"other channels than asked",
       "RTP/AVP/TCP;unicast;interleaved=4-5;ssrc=1A2B3C4D;mode=\"PLAY\"",
       true,
       Delivery::kUnicast,
       ChannelPair{4, 5},
       {},
       {},
       "",
       0x1A2B3C4Du},
      {"one channel", "RTP/AVP/TCP;interleaved=2", true, Delivery::kUnspecified, ChannelPair{2, 3}, {}, {}, "", {}},
      {"udp",
       "RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971;source=192.0.2.7;ssrc=0000ABCD",
       false,
       Delivery::kUnicast,
       {},
       ChannelPair{5000, 5001},
       ChannelPair{6970, 6971},
       "192.0.2.7",
       0xABCDu},
      {"explicit UDP, case, blanks",
       "rtp/avp/udp ; Unicast ; CLIENT_PORT = 5000 - 5001",
       false,
       Delivery::kUnicast,
       {},
       ChannelPair{5000, 5001},
       {},
       "",
       {}},
      {"zero-padded ssrc", "RTP/AVP;ssrc=00000000DEADBEEF", false, Delivery::kUnspecified, {}, {}, {}, "", 0xDEADBEEFu},
      {"malformed values ignored",
       "RTP/AVP/TCP;interleaved=300-301;client_port=x;ssrc=nothex",
       true,
       Delivery::kUnspecified,
       {},
       {},
       {},
       "",
       {}},
      {"multicast",
       "RTP/AVP;multicast;destination=232.1.1.1;port=4000-4001;ttl=16",
       false,
       Delivery::kMulticast,
       {},
       {},
       {},
       "",
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<TransportParameters> params = ParseTransportParameters(test.value);
    // Must end the test on failure, since the lines below dereference the result, as does the
    // multicast part after the loop.
    ASSERT_TRUE(params);
    EXPECT_EQ(params->tcp, test.tcp);
    EXPECT_EQ(params->delivery, test.delivery);
    EXPECT_EQ(params->interleaved, test.interleaved);
    EXPECT_EQ(params->client_port, test.client_port);
    EXPECT_EQ(params->server_port, test.server_port);
    EXPECT_EQ(params->source, test.source);
    EXPECT_EQ(params->ssrc, test.ssrc);
  }
  // The table has no columns for destination, port and ttl, so the multicast row is parsed once
  // more for them. The optional is used unchecked because the same text has already passed the
  // assertion in the loop. The "port" pair lands in its own field, while client_port stays empty
  // in the table row.
  const std::optional<TransportParameters> multicast =
      ParseTransportParameters("RTP/AVP;multicast;destination=232.1.1.1;port=4000-4001;ttl=16");
  EXPECT_EQ(multicast->destination, "232.1.1.1");
  EXPECT_EQ(multicast->port, (ChannelPair{4000, 4001}));
  EXPECT_EQ(multicast->ttl, 16);
}

TEST(TransportHeader, ListsAndMalformedIds) {
  // Commas separate the alternatives. The unusable middle one is dropped without spoiling its
  // neighbours, so three pieces give two choices and the third piece moves up to index 1.
  const std::vector<TransportParameters> choices =
      ParseTransportHeader("RTP/AVP/TCP;unicast;interleaved=0-1, garbage, RTP/AVP;unicast;client_port=5000-5001");
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_TRUE(choices[0].tcp);
  EXPECT_FALSE(choices[1].tcp);
  // Covers a missing profile, an unknown lower transport, a surplus fourth part and a character
  // that is not allowed in a protocol name.
  for (const char* bad : {"", "RTP", "RTP/AVP/SCTP", "RTP/AVP/TCP/X", "R@P/AVP"}) {
    EXPECT_FALSE(ParseTransportParameters(bad)) << bad;
  }
}

TEST(TransportHeader, FormatsWhatSetupAsksForAndReadsItBack) {
  TransportParameters tcp;
  tcp.tcp = true;
  tcp.delivery = TransportParameters::Delivery::kUnicast;
  tcp.interleaved = ChannelPair{2, 3};
  EXPECT_EQ(FormatTransport(tcp), "RTP/AVP/TCP;unicast;interleaved=2-3");

  // The tcp flag is left at its default, which has to mean UDP: the text starts with plain
  // "RTP/AVP". Fields that are not set leave no trace in the output.
  TransportParameters udp;
  udp.delivery = TransportParameters::Delivery::kUnicast;
  udp.client_port = ChannelPair{50000, 50001};
  EXPECT_EQ(FormatTransport(udp), "RTP/AVP;unicast;client_port=50000-50001");

  // The ssrc is checked by reading it back, so the test ties the formatter to the parser without
  // fixing how many hex digits are written.
  udp.ssrc = 0xABCDu;
  const std::optional<TransportParameters> back = ParseTransportParameters(FormatTransport(udp));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->client_port, udp.client_port);
  EXPECT_EQ(back->ssrc, udp.ssrc);
}

TEST(RtpInfoHeader, StreamsOfAPlayReply) {
  struct Case {
    const char* name;
    const char* value;
    std::vector<RtpInfoEntry> entries;
  };
  // A comma or semicolon inside a URL must not end it: "?a=1,b=2/track2" stays whole, while
  // ",url=" starts the next stream. Sequence numbers are 16 bits and RTP times 32 bits, so 70000
  // and 4294967296 (2 to the 32nd) are left empty, but the entry survives with its URL. In the RFC
  // 7826 form the URL is quoted and the ssrc comes before the colon.
  const Case cases[] = {
      {"two streams",
       "url=rtsp://cam/live/track1;seq=4711;rtptime=3450,url=rtsp://cam/live/track2;seq=42;rtptime=9810",
       {{"rtsp://cam/live/track1", 4711, 3450u, {}}, {"rtsp://cam/live/track2", 42, 9810u, {}}}},
      {"blanks after commas and semicolons",
       "url=trackID=1; seq=1; rtptime=2 , url=trackID=2;seq=3",
       {{"trackID=1", 1, 2u, {}}, {"trackID=2", 3, {}, {}}}},
      {"URL with a query string",
       "url=rtsp://cam/live?ch=1;stream=2/track1;seq=10;rtptime=20,url=rtsp://cam/live?a=1,b=2/track2;seq=11",
       {{"rtsp://cam/live?ch=1;stream=2/track1", 10, 20u, {}}, {"rtsp://cam/live?a=1,b=2/track2", 11, {}, {}}}},
      {"RFC 7826 form",
       "url=\"rtsp://example.com/foo/audio\" ssrc=0A13C760:seq=45102;rtptime=12345678,"
       "url=\"rtsp://example.com/foo/video\" ssrc=9A9DE123:seq=30211;rtptime=29567112",
       {{"rtsp://example.com/foo/audio", 45102, 12345678u, 0x0A13C760u},
        {"rtsp://example.com/foo/video", 30211, 29567112u, 0x9A9DE123u}}},
      {"out-of-range numbers left out", "url=a;seq=70000;rtptime=4294967296", {{"a", {}, {}, {}}}},
      {"upper-case names", "URL=a;SEQ=5;RTPTIME=6", {{"a", 5, 6u, {}}}},
      {"nothing usable", ";;,", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<RtpInfoEntry> entries = ParseRtpInfoHeader(test.value);
    // The loop indexes both vectors by the same i, so unequal sizes have to end the test first.
    ASSERT_EQ(entries.size(), test.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].url, test.entries[i].url);
      EXPECT_EQ(entries[i].seq, test.entries[i].seq);
      EXPECT_EQ(entries[i].rtptime, test.entries[i].rtptime);
      EXPECT_EQ(entries[i].ssrc, test.entries[i].ssrc);
    }
  }
}

TEST(RangeHeader, NptRanges) {
  struct Case {
    const char* value;
    bool ok;
    // Empty in an accepted row means "now", which differs from 0.0, the beginning. An empty end
    // means the range is open.
    std::optional<double> start;
    std::optional<double> end;
  };
  // Clock notation is summed into seconds: 1:02:03.25 is 3600 + 120 + 3.25 = 3723.25. Minutes stop
  // at 59, so 1:60:00 is refused. The hyphen is required, as is a digit before the decimal point.
  // A missing start counts as 0, and a trailing ";time=" parameter is ignored.
  const Case cases[] = {
      {"npt=0-", true, 0.0, {}},
      {"npt=0.000-", true, 0.0, {}},
      {"npt=now-", true, {}, {}},
      {"npt=12.5-30", true, 12.5, 30.0},
      {"npt = 1:02:03.25 - 2:00:00", true, 3723.25, 7200.0},
      {"npt=-30", true, 0.0, 30.0},
      {"npt=0-;time=19970123T143720Z", true, 0.0, {}},
      {"clock=19961108T142300Z-", false, {}, {}},
      {"npt=1:60:00-", false, {}, {}},
      {"npt=abc-", false, {}, {}},
      {"npt=0", false, {}, {}},
      {"npt=.5-", false, {}, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.value);
    const std::optional<NptRange> range = ParseNptRange(test.value);
    ASSERT_EQ(range.has_value(), test.ok);
    if (!range) continue;
    // Exact comparison of doubles works here because the expected values are multiples of 0.25,
    // which binary fractions hold without rounding.
    EXPECT_EQ(range->start, test.start);
    EXPECT_EQ(range->end, test.end);
  }
}

TEST(RangeHeader, FormatsForPlay) {
  EXPECT_EQ(FormatNptRange(0), "npt=0.000-");
  // Three decimals, rounded rather than cut: 12.3456 becomes 12.346.
  EXPECT_EQ(FormatNptRange(12.3456, 20), "npt=12.346-20.000");
  // Input that has no meaning as a position still yields a valid header: negative values and NaN
  // become 0, and huge ones are capped at 1000000000000, so 1e300 does not print some 300 digits.
  EXPECT_EQ(FormatNptRange(-5), "npt=0.000-");
  EXPECT_EQ(FormatNptRange(std::numeric_limits<double>::quiet_NaN()), "npt=0.000-");
  EXPECT_EQ(FormatNptRange(1e300), "npt=1000000000000.000-");
  EXPECT_EQ(FormatClockRange("20240315T101500Z"), "clock=20240315T101500Z-");
  EXPECT_EQ(FormatClockRange("20240315T101500Z", "20240315T103000Z"), "clock=20240315T101500Z-20240315T103000Z");
}

TEST(ContentHeaders, MediaTypeAndPublic) {
  EXPECT_EQ(MediaTypeOf("application/sdp"), "application/sdp");
  EXPECT_EQ(MediaTypeOf(" Application/SDP ; charset=utf-8"), "application/sdp");
  EXPECT_EQ(MediaTypeOf(""), "");

  HeaderList headers;
  // Two fields whose names differ only in case are read as one list, in the order they were added.
  // Empty items between commas vanish, and "bad method" is dropped because a method cannot contain
  // a blank.
  headers.Add("Public", "OPTIONS, DESCRIBE,SETUP , , PLAY");
  headers.Add("public", "GET_PARAMETER, bad method");
  EXPECT_EQ(PublicMethods(headers),
            (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "GET_PARAMETER"}));
}

}  // namespace
}  // namespace media
