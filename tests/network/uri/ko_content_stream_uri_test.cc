/*
 * Pins down how a stream URI is written as text, how scheme texts and numbers map to each other,
 * and how the effective port is chosen. Most tests walk a table and label each failure with its
 * case. The scheme number, not the scheme text, decides on ports, tunnelling and security, so the
 * tables set the two separately. The last test reads boolean options from the query map of the
 * fragment URI.
 */
#include "network/uri/ko_content_stream_uri.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using transport::ContentStreamFragmentUri;
using transport::KoContentStreamUri;

// Scheme text and number are independent here: a case may pair "rtsp" with 6, which prints as rtsp
// but follows the port rules of a tunnel.
KoContentStreamUri Uri(const std::string& scheme, std::uint32_t type, const std::string& port_text,
                       std::uint16_t port_override, bool embed_port, const std::string& path = "live.sdp") {
  KoContentStreamUri uri;
  uri.scheme = scheme;
  uri.scheme_type = type;
  uri.host = "cam1";
  uri.port_text = port_text;
  uri.port_override = port_override;
  uri.embed_port = embed_port ? 1 : 0;
  uri.path = path;
  return uri;
}

TEST(KoContentStreamUriTest, ToStringShowsOnlyPortsThatMatter) {
  const struct {
    const char* name;
    KoContentStreamUri uri;
    const char* text;
  } cases[] = {
      {"default RTSP port", Uri("rtsp", 1, "554", 0, false), "rtsp://cam1/live.sdp"},
      {"default RTSP port, embed_port", Uri("rtsp", 1, "554", 0, true), "rtsp://cam1/live.sdp"},
      {"other port", Uri("rtsp", 1, "8554", 0, false), "rtsp://cam1:8554/live.sdp"},
      {"port 80 is dropped", Uri("rtsp", 1, "80", 0, false), "rtsp://cam1/live.sdp"},
      {"port 0 without embed_port", Uri("rtsp", 1, "0", 0, false), "rtsp://cam1/live.sdp"},
      {"port 0 with embed_port", Uri("rtsp", 1, "0", 0, true), "rtsp://cam1:554/live.sdp"},
      {"the override does not count outside a tunnel", Uri("rtsp", 3, "554", 8000, true), "rtsp://cam1/live.sdp"},
      {"tunnel, no override, embed_port", Uri("rtsp", 6, "8080", 0, true), "rtsp://cam1:554/live.sdp"},
      {"tunnel, no override", Uri("rtsph", 6, "8080", 0, false), "rtsph://cam1/live.sdp"},
      {"secure tunnel, override 443, embed_port", Uri("rtsphs", 7, "", 443, true), "rtsphs://cam1:443/live.sdp"},
      {"secure tunnel, override, no embed_port", Uri("rtsphs", 7, "", 443, false), "rtsphs://cam1/live.sdp"},
      {"empty path, no slash", Uri("rtsp", 1, "554", 0, false, ""), "rtsp://cam1"},
      {"path kept as given", Uri("rtsp", 1, "554", 0, false, "media/video1?x=1"), "rtsp://cam1/media/video1?x=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.uri.ToString(), c.text) << c.name;
}

TEST(KoContentStreamUriTest, ToStringEmbedsCredentialsOnlyWhenAsked) {
  KoContentStreamUri uri = Uri("rtsp", 1, "554", 0, false);
  uri.user = "root";
  uri.password = "pw";
  // The credentials are set, but embed_credentials is still at its initial 0, so they stay out of
  // the text.
  EXPECT_EQ(uri.ToString(), "rtsp://cam1/live.sdp");
  uri.embed_credentials = 1;
  EXPECT_EQ(uri.ToString(), "rtsp://root:pw@cam1/live.sdp");
}

TEST(KoContentStreamUriTest, SchemeTextsBothWays) {
  const struct {
    const char* text;
    // 0 means no match. Matching is exact, so "TCP" and "Rtsp" miss, and "https" is not a known
    // text. Some numbers have two texts, so the way back need not return the same one: "udp" gives
    // 2, and 2 gives "rtspu".
    std::uint32_t scheme;
  } from_text[] = {{"rtsp", 1},  {"rtspu", 2},  {"udp", 2}, {"rtspt", 3}, {"tcp", 3}, {"http", 4},
                   {"rtsph", 6}, {"rtsphs", 7}, {"TCP", 0}, {"Rtsp", 0},  {"", 0},    {"https", 0}};
  const KoContentStreamUri uri;
  for (const auto& c : from_text) {
    EXPECT_EQ(KoContentStreamUri::SchemeFromText(c.text), c.scheme) << c.text;
    EXPECT_EQ(uri.SchemeOf(c.text), c.scheme) << c.text;
  }

  // Indexed by scheme number. 0, 5 and 8 have no text of their own and fall back to "rtsphs".
  const char* const names[] = {"rtsphs", "rtsp", "rtspu", "rtspt", "http", "rtsphs", "rtsph", "rtsphs", "rtsphs"};
  for (std::uint32_t value = 0; value < std::size(names); ++value) {
    const auto scheme = static_cast<KoContentStreamUri::Scheme>(value);
    EXPECT_STREQ(KoContentStreamUri::SchemeNameOf(scheme), names[value]) << value;
    EXPECT_STREQ(uri.SchemeName(scheme), names[value]) << value;
    // SchemeToText has no such fallback: for 0, 5 and 8 it leaves the string alone, and the
    // starting value makes that visible.
    std::string out = "kept";
    KoContentStreamUri::SchemeToText(scheme, out);
    EXPECT_EQ(out, value == 0 || value == 5 || value == 8 ? "kept" : names[value]) << value;
  }
}

TEST(KoContentStreamUriTest, ClassifiesSchemes) {
  KoContentStreamUri uri;
  const struct {
    std::uint32_t scheme;
    bool secure, tunnel, tcp;
  } cases[] = {{0, false, false, false}, {1, false, false, false}, {2, false, false, false}, {3, false, false, true},
               {4, false, false, false}, {5, false, false, false}, {6, false, true, true},   {7, true, true, true}};
  // 6 and 7 are tunnels and count as TCP too, 3 is TCP without a tunnel, and only 7 is secure. 4,
  // whose text is "http", is none of these.
  for (const auto& c : cases) {
    uri.scheme_type = c.scheme;
    EXPECT_EQ(uri.IsSecure(), c.secure) << c.scheme;
    EXPECT_EQ(uri.IsHttpTunnel(), c.tunnel) << c.scheme;
    EXPECT_EQ(uri.UsesTcp(), c.tcp) << c.scheme;
  }
  uri.flags = 0x5a;
  EXPECT_EQ(uri.GetFlag(), 0x5a);
}

TEST(KoContentStreamUriTest, EffectivePortPrefersOverrideThenGivenThenSchemeDefault) {
  KoContentStreamUri uri;
  uri.port_text = "8554";  // not read
  uri.scheme_type = 1;
  // With neither an override nor a given port the default is 80, not 554. Only the secure scheme 7
  // changes it, to 443.
  EXPECT_EQ(uri.EffectivePort(0), 80);
  EXPECT_EQ(uri.EffectivePort(554), 554);
  uri.scheme_type = 7;
  EXPECT_EQ(uri.EffectivePort(0), 443);
  uri.port_override = 8443;
  // The override wins even over a port that the caller gives.
  EXPECT_EQ(uri.EffectivePort(554), 8443);
}

TEST(KoContentStreamUriTest, ClearResetsTheUriButKeepsEmbedCredentials) {
  ContentStreamFragmentUri uri;
  EXPECT_EQ(uri.port_override, 0);
  EXPECT_EQ(uri.embed_port, 0);
  EXPECT_EQ(uri.embed_credentials, 0);
  uri.scheme = "rtsp";
  uri.host = "cam1";
  uri.user = "root";
  uri.password = "pw";
  uri.port_text = "554";
  uri.path = "live.sdp";
  uri.scheme_type = 7;
  uri.port_override = 443;
  uri.embed_port = 1;
  uri.embed_credentials = 1;
  uri.query["embed_port"] = "1";

  std::unique_ptr<transport::ContentStreamUri> base = std::make_unique<ContentStreamFragmentUri>(uri);
  base->Clear();  // through the base, as the transport layer would
  // The cast holds because base was made as a ContentStreamFragmentUri just above.
  const auto& cleared = static_cast<const ContentStreamFragmentUri&>(*base);
  // The joined text is empty only if all six strings are.
  EXPECT_EQ(cleared.scheme + cleared.host + cleared.user + cleared.password + cleared.port_text + cleared.path, "");
  EXPECT_EQ(cleared.scheme_type, 0u);
  EXPECT_EQ(cleared.port_override, 0);
  EXPECT_EQ(cleared.embed_port, 0);
  // The one setting that survives: a URI filled again after Clear still writes its credentials.
  EXPECT_EQ(cleared.embed_credentials, 1);
}

TEST(ContentStreamFragmentUriTest, GetBoolOption) {
  ContentStreamFragmentUri uri;
  // The return value says whether the option is present, and the out parameter what it means. "1",
  // "true" and "on" count as true in whatever case the table tries; other text is false, even
  // "true " with its trailing space.
  const struct {
    const char* value;
    bool result;
  } cases[] = {{"1", true},    {"true", true}, {"TRUE", true}, {"On", true},  {"on", true},
               {"yes", false}, {"0", false},   {"", false},    {"11", false}, {"true ", false}};
  for (const auto& c : cases) {
    uri.query["embed_port"] = c.value;
    // Starts as the opposite of the expected result, so a call that leaves it unwritten fails the
    // check.
    bool value = !c.result;
    EXPECT_TRUE(uri.GetBoolOption("embed_port", value)) << c.value;
    EXPECT_EQ(value, c.result) << c.value;
  }
  bool value = true;
  EXPECT_FALSE(uri.GetBoolOption("RR_override", value));
  // A missing option also overwrites the caller's value, here true, with false, so a default set
  // beforehand is lost.
  EXPECT_FALSE(value);
  EXPECT_FALSE(uri.GetBoolOption("Embed_Port", value)) << "option names are exact";
}

}  // namespace
