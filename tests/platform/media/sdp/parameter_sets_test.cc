#include "platform/media/sdp/parameter_sets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/media/rtsp/base64.h"

namespace media {
namespace {

NalUnit Bytes(std::string_view hex) {
  NalUnit out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    const auto decoded = Base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
}

TEST(Base64, DecodingIsStrictAboutTheAlphabetButNotThePadding) {
  EXPECT_EQ(Base64Decode("Zm9vYg"), Base64Decode("Zm9vYg=="));
  EXPECT_EQ(Base64Decode("Zm8"), Base64Decode("Zm8="));
  EXPECT_EQ(Base64Decode("+/+/"), (std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}));
  for (std::string_view bad : {"Zm9vY", "Zm9v=Yg", "Zm9v Yg==", "Zm-_", "Zg===", "Z\x80g="}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(ParameterSets, H264SpropParameterSets) {
  const FormatParameters fmtp("packetization-mode=1;Sprop-Parameter-Sets=Z0IAH5WoFAFuQA==,aM48gA==");
  EXPECT_EQ(H264ParameterSetsOf(fmtp), (std::vector<NalUnit>{Bytes("6742001f95a814016e40"), Bytes("68ce3c80")}));
  // Unpadded entries, blanks, empty and broken entries: the good ones stay, in order.
  EXPECT_EQ(DecodeParameterSetList(" Z0IAH5WoFAFuQA , ,not*base64,aM48gA"),
            (std::vector<NalUnit>{Bytes("6742001f95a814016e40"), Bytes("68ce3c80")}));
  EXPECT_TRUE(H264ParameterSetsOf(FormatParameters("packetization-mode=1")).empty());
  std::string many;
  for (int i = 0; i < 100; ++i) many.append("aM48gA==,");
  EXPECT_EQ(DecodeParameterSetList(many).size(), kMaxParameterSets);
}

TEST(ParameterSets, H265SpropVpsSpsPps) {
  const FormatParameters fmtp(
      "sprop-vps=QAEMAf//AWAAAAMAkAAAAwAAAwB4mZgJ; sprop-sps=QgEBAWAAAAMAkAAAAwAAAwB4oAPAgBDlmZpJMrwFAgAA; "
      "SPROP-PPS=RAHA8vA8kA==,RAHA8vA8kA==");
  const H265ParameterSets sets = H265ParameterSetsOf(fmtp);
  EXPECT_EQ(sets.vps, (std::vector<NalUnit>{Bytes("40010c01ffff016000000300900000030000030078999809")}));
  EXPECT_EQ(sets.sps,
            (std::vector<NalUnit>{Bytes("420101016000000300900000030000030078a003c08010e5999a4932bc05020000")}));
  EXPECT_EQ(sets.pps, (std::vector<NalUnit>{Bytes("4401c0f2f03c90"), Bytes("4401c0f2f03c90")}));
}

TEST(FormatParameters, KeysWithoutCaseValuesAsWritten) {
  const FormatParameters fmtp(" ; mode=AAC-hbr ;config=1410; ;SizeLength = 13;flag;mode=ignored;empty=");
  EXPECT_EQ(fmtp.size(), 5u);
  EXPECT_EQ(fmtp.Get("MODE"), "AAC-hbr");
  EXPECT_EQ(fmtp.Get("sizelength"), "13");
  ASSERT_NE(fmtp.Find("flag"), nullptr);
  EXPECT_EQ(*fmtp.Find("flag"), "");
  ASSERT_NE(fmtp.Find("empty"), nullptr);
  EXPECT_EQ(fmtp.Find("absent"), nullptr);
  EXPECT_TRUE(FormatParameters("").empty());
  EXPECT_TRUE(FormatParameters(" ; ; ").empty());
  EXPECT_EQ(fmtp.Number("sizelength"), 13u);
  EXPECT_EQ(fmtp.Number("config"), 1410u);
  for (const char* not_a_number : {"mode", "flag", "empty", "absent"}) {
    EXPECT_EQ(fmtp.Number(not_a_number), std::nullopt) << not_a_number;
  }
}

}  // namespace
}  // namespace media
