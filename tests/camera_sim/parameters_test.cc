// getparam.cgi and setparam.cgi over real loopback connections.
#include <gtest/gtest.h>

#include "camera/camera_model.h"
#include "camera_sim/camera_client.h"
#include "camera_sim/camera_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

Lines GetParam(std::uint16_t port, const std::string& query) {
  const Reply reply = Get(port, "/cgi-bin/admin/getparam.cgi" + query);
  EXPECT_EQ(reply.status, 200) << reply.bytes;
  EXPECT_EQ(reply.headers.at("Content-Length"), std::to_string(reply.body.size()));
  return ParameterLines(reply.body);
}

TEST(Getparam, AnswersOneNameAGroupOrEverything) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->http_port();

  // Uses Get rather than GetParam to pin the raw bytes: single quotes round the value and CR LF at
  // the end, which a list of pairs no longer shows.
  EXPECT_EQ(Get(port, "/cgi-bin/admin/getparam.cgi?system_info_modelname").body, "system_info_modelname='IP9000'\r\n");
  // A prefix of stored names selects the whole group, here the four names that begin with
  // system_info.
  EXPECT_EQ(GetParam(port, "?system_info"), (Lines{{"system_info_modelname", "IP9000"},
                                                   {"system_info_extendedmodelname", "IP9000"},
                                                   {"system_info_serialnumber", "02CA00000001"},
                                                   {"system_info_firmwareversion", "IP9000-SIM-0310a"}}));
  // Several items, a name in its setparam form, a name the camera lacks, a name asked for twice.
  EXPECT_EQ(GetParam(port, "?videoin_c0_s1_h264_ratecontrolmode&audioin_c0_mute&no_such_name&audioin.c0.mute"),
            (Lines{{"videoin_c0_s1_h264_ratecontrolmode", "vbr"}, {"audioin.c0.mute", "0"}}));
  // An unknown group is no error: GetParam has already checked for status 200, and the answer just
  // holds no parameters.
  EXPECT_TRUE(GetParam(port, "?no_such_group").empty());

  std::string error;
  const auto model = LoadBuiltInModel("current", &error);
  ASSERT_TRUE(model) << error;
  const Lines all = GetParam(port, "");
  // Must stop the test on a mismatch, because the loop uses one index for both lists and a longer
  // answer would run past the model's entries.
  ASSERT_EQ(all.size(), model->parameters.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ParameterSet::Entry& stored = model->parameters.entries()[i];
    EXPECT_EQ(all[i].first, stored.name);
    // The two port parameters are answered with the ports this camera listens on and not with the
    // model's values, so the expected text comes from the camera object.
    const std::string served = stored.name == "network_http_port"   ? std::to_string(port)
                               : stored.name == "network_rtsp_port" ? std::to_string(camera->rtsp_port())
                                                                    : stored.value;
    EXPECT_EQ(all[i].second, served);
  }
}

TEST(Getparam, AnswersAGroupOfEitherFamily) {
  auto dome = StartCamera("dome");
  auto legacy = StartCamera("legacy_dotted");
  ASSERT_TRUE(dome && legacy);
  const Lines presets = GetParam(dome->http_port(), "?camctrl");
  ASSERT_EQ(presets.size(), 18u);  // isptz, cameraid and 16 slots
  // Two entries come before the slots, so index 2 is the first slot, which this family numbers i0.
  EXPECT_EQ(presets[2], (std::pair<std::string, std::string>("camctrl_c0_preset_i0_name", "Entrance")));
  const Lines dotted = GetParam(legacy->http_port(), "?camctrl");
  ASSERT_EQ(dotted.size(), 8u);
  // The same query reaches the dotted names as well, where the first slot is numbered 1.
  EXPECT_EQ(dotted[1], (std::pair<std::string, std::string>("camctrl.presetname.1", "Door")));
}

TEST(Setparam, ChangesTheStoredSetAndAnswersWithTheStoredNames) {
  auto camera = StartCamera("legacy_dotted");
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->http_port();

  // Unescaped, as the plug-in sends them: a blank in a value, setparam forms of dotted names, an unknown name.
  const Reply reply = Get(port,
                          "/cgi-bin/admin/setparam.cgi?system_timezone=0&system_ntp=10.0.0.1&system_hostname=x y"
                          "&no_such_name=1&motion_winenabled_1=1");
  ASSERT_EQ(reply.status, 200) << reply.bytes;
  // Five items give four lines: the unknown name is left out without failing the request, and the
  // stored dotted names replace the underscored ones of the query.
  EXPECT_EQ(ParameterLines(reply.body), (Lines{{"system.timezone", "0"},
                                               {"system.ntp", "10.0.0.1"},
                                               {"system.hostname", "x y"},
                                               {"motion.winenabled.1", "1"}}));
  // Unlike setparam, getparam repeats each name as the query spelled it, so system_hostname keeps
  // its underscore here.
  EXPECT_EQ(GetParam(port, "?system.timezone&system_hostname"),
            (Lines{{"system.timezone", "0"}, {"system.hostname", "x y"}}));
  EXPECT_EQ(camera->Parameter("motion.winenabled.1"), "1");
  // The skipped item must not have created a parameter.
  EXPECT_FALSE(camera->Parameter("no_such_name"));

  // A POST carries its items in the body; a value with a quote is answered in double quotes.
  const Reply posted = Exchange(port, "POST /cgi-bin/admin/setparam.cgi HTTP/1.0\r\nAuthorization: Basic " +
                                          Base64("root:") + "\r\nContent-Length: 19\r\n\r\nsystem_hostname=O'K");
  // The body posted above is 19 bytes, as its Content-Length says: 15 for the name, 1 for the
  // equals sign and 3 for the value.
  EXPECT_EQ(posted.body, "system.hostname=\"O'K\"\r\n");
}

TEST(Setparam, RefusesMalformedItemsWhole) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->http_port();
  // With nothing to set the plug-in still sends a bare setparam; it changes nothing and answers nothing.
  const Reply bare = Get(port, "/cgi-bin/admin/setparam.cgi");
  EXPECT_EQ(bare.status, 200);
  EXPECT_EQ(bare.body, "");

  // Both queries put a good item first, so a camera that stored items while reading would already
  // have changed system_ntp when it met the bad one. The bad item lacks its equals sign in the
  // first query and decodes to a value with a line break in the second.
  for (const char* query : {"?system_ntp=1.2.3.4&system_hostname", "?system_ntp=1.2.3.4&system_hostname=a%0D%0Ab"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(Get(port, std::string("/cgi-bin/admin/setparam.cgi") + query).status, 400);
    EXPECT_EQ(camera->Parameter("system_ntp"), "");
    EXPECT_EQ(camera->Parameter("system_hostname"), "Camera");
  }
}

TEST(Parameters, TheTestSideChangesWhatTheCameraAnswers) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->SetParameter("videoin_c0_s0_h264_bitrate", "ERR_INVALID"));
  EXPECT_TRUE(camera->SetParameter("network_ipaddress2", "127.0.0.2"));
  EXPECT_TRUE(camera->RemoveParameter("capability_nmediastream"));
  EXPECT_FALSE(camera->SetParameter("bad name", "1"));
  // An answer has one line for each parameter, so a value with a line feed in it is refused.
  EXPECT_FALSE(camera->SetParameter("system_hostname", "two\nlines"));
  // The removed name is asked for too and must be absent from the answer.
  EXPECT_EQ(GetParam(camera->http_port(), "?videoin_c0_s0_h264_bitrate&network_ipaddress2&capability_nmediastream"),
            (Lines{{"videoin_c0_s0_h264_bitrate", "ERR_INVALID"}, {"network_ipaddress2", "127.0.0.2"}}));
  EXPECT_EQ(camera->Parameter("system_hostname"), "Camera");
  EXPECT_EQ(camera->Parameter("network_http_port"), std::to_string(camera->http_port()));
}

}  // namespace
}  // namespace corvane::camera_sim::test
