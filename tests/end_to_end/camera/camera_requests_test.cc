// Host changes through the real library become exactly these camera requests, as the simulated dome
// received them: stream settings, image values, motion windows, privacy mask, digital ports and audio from
// configuration documents; pan/tilt/zoom moves, presets, alarm presets and tours from commands and the
// dome's preset description. One request family of each kind; the unit tests of the camera layer cover
// the variants.
//
// The dome (model SD9000) streams H.264 at 1920x1080 on channel 0, stream 0, offers MJPEG, H.264 and H.265,
// names its presets per channel (Entrance, Gate, Yard, Dock in slots 1 to 4 of 16) and takes joystick moves
// with camera id 1.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "end_to_end/camera/camera_system.h"
#include "support/media_clips.h"

namespace corvane::test {
namespace {

constexpr char kPassword[] = "dome pass";
constexpr char kIdentified[] = "Device(127.0.0.1): Identified camera - SD9000, MAC 02CA00000002, FW SD9000-SIM-0310a.";
const std::string kSet = "GET /cgi-bin/admin/setparam.cgi?";

// The read-back of a stream's rate control that follows every change of its settings.
std::string RateControlQuery(const std::string& codec) {
  const std::string p = "videoin_c0_s0_" + codec + "_";
  return "GET /cgi-bin/admin/getparam.cgi?" + p + "ratecontrolmode&" + p + "quant&" + p + "qvalue&" + p + "qpercent&" +
         p + "cbr_quant&" + p + "cbr_qpercent&" + p + "bitrate&" + p + "maxvbrbitrate";
}

// A recall names the camera's own name of the preset; names of plain letters go out as they are.
std::string Recall(const std::string& name) { return "GET /cgi-bin/viewer/recall.cgi?channel=0&recall=" + name; }

std::string Camctrl(const std::string& query) { return "GET /cgi-bin/viewer/camctrl.cgi?channel=0&camid=1&" + query; }

// A pan/tilt/zoom command for the dome's input 0.
std::string PtzCommand(int opcode, int parm, const std::string& more = "") {
  return "<Video><Input Number=\"0\" Opcode=\"" + std::to_string(opcode) + "\" Parm=\"" + std::to_string(parm) + "\"" +
         more + "/></Video>";
}

std::string Now() { return std::to_string(std::time(nullptr)); }

struct Step {
  enum Kind { kConfigure, kCommand } kind;
  std::string content;  // the children of the Device element
  std::vector<std::string> requests;
};

Step Configure(std::string content, std::vector<std::string> requests) {
  return {Step::kConfigure, std::move(content), std::move(requests)};
}
Step Command(std::string content, std::vector<std::string> requests) {
  return {Step::kCommand, std::move(content), std::move(requests)};
}

struct Case {
  const char* name;
  // The request lines of the family: any of these texts in the line. Requests of the camera's own reading
  // and of other families are not compared.
  std::vector<std::string> family;
  std::vector<Step> steps;
};

class CameraRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BuildDir().empty()) << "CORVANE_BUILD_DIR names the build folder";
    // The dome streams, as a camera the host records does: pan/tilt/zoom moves go out only for an input
    // whose stream is connected.
    std::string error;
    const std::filesystem::path clip = e2e::MakeClip(e2e::ClipKind::kH264Long, error);
    ASSERT_FALSE(clip.empty()) << error;
    camera_ = StartCamera("dome", kPassword, 0, clip.string());
    ASSERT_TRUE(camera_);
    plugin_ = std::make_unique<RunningPlugin>();
    ASSERT_TRUE(plugin_->started()) << plugin_->failure();
    ASSERT_TRUE(plugin_->Configure(
        ConfigDocument("<Device " + DeviceAttributes(1, camera_->http_port(), "root", kPassword) + "/>")));
    ASSERT_TRUE(plugin_->WaitForLog(kIdentified, kPatience)) << Listing(plugin_->Logs());
    ASSERT_TRUE(plugin_->WaitForLog("SD9000 1 receiving video", kPatience)) << Listing(plugin_->Logs());
  }

  void TearDown() override {
    if (plugin_) plugin_->Stop();
  }

  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const auto in_family = [&](const std::string& line) {
        for (const std::string& text : c.family)
          if (line.find(text) != std::string::npos) return true;
        return false;
      };
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1));
        const std::size_t mark = camera_->RequestCount();
        const std::string device = "<Device Number=\"1\">" + step.content + "</Device>";
        ASSERT_TRUE(step.kind == Step::kConfigure ? plugin_->Configure(ConfigDocument(device))
                                                  : plugin_->Command(CommandDocument(device)));
        const std::vector<std::string> received =
            AwaitLines(*camera_, mark, step.requests.size(), in_family, kRetryPatience);
        EXPECT_EQ(received, step.requests) << "all the camera received:" << Listing(RequestLines(*camera_, mark));
      }
    }
  }

  WorkDir dir_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  std::unique_ptr<RunningPlugin> plugin_;
};

std::string Channel(const std::string& attributes_and_children) {
  return "<Codec><Encoder><Channel Number=\"0\" " + attributes_and_children + "</Channel></Encoder></Codec>";
}

TEST_F(CameraRequests, StreamSettings) {
  const std::vector<std::string> stream = {"videoin_c0_s0_"};
  Run({
      // The H.264 stream's rate goes to every codec the camera offers; the quality only where the codec
      // range points (H.265 and MJPEG on a camera that offers both).
      {"frame rate",
       stream,
       {Configure(Channel("Framerate=\"15\">"), {kSet + "videoin_c0_s0_h265_maxframe=15&videoin_c0_s0_h264_maxframe=15"
                                                        "&videoin_c0_s0_mjpeg_maxframe=15",
                                                 RateControlQuery("h264")})}},
      {"quality",
       stream,
       {Configure(Channel("Quality=\"6\">"),
                  {kSet + "videoin_c0_s0_h265_quant=3&videoin_c0_s0_mjpeg_quant=3", RateControlQuery("h264")})}},
      {"size",
       stream,
       {Configure(Channel("Width=\"1280\" Height=\"720\">"),
                  {kSet + "videoin_c0_s0_resolution=1280x720", RateControlQuery("h264")})}},
      // The camera's stream runs at a constant quality ("vbr"); its firmware offers the capped variable bit
      // rate (it has "_cbr_quant"), which it calls "cbr" and steers by "_cbr_qpercent".
      {"rate control",
       stream,
       {Configure(Channel("><StreamSettings><RateControl><CVBR Selected=\"1\"><Quality Value=\"60\"/>"
                          "<MaximumBitrate Value=\"4000\"/></CVBR></RateControl></StreamSettings>"),
                  {kSet + "videoin_c0_s0_h264_ratecontrolmode=cbr&videoin_c0_s0_h264_cbr_quant=100"
                          "&videoin_c0_s0_h264_cbr_qpercent=60&videoin_c0_s0_h264_bitrate=4000000",
                   RateControlQuery("h264")})}},
      // A new codec goes with the frame rates of the codecs it concerns, then its own rate control is read.
      {"codec",
       stream,
       {Configure(Channel("Standard=\"6\">"), {kSet + "videoin_c0_s0_codectype=h265&videoin_c0_s0_h265_maxframe=15"
                                                      "&videoin_c0_s0_mjpeg_maxframe=15",
                                               RateControlQuery("h265")})}},
  });
}

TEST_F(CameraRequests, ImageWindowsPortsAndAudio) {
  Run({
      {"image value",
       {"image_c0_"},
       {Configure("<Video><Input Number=\"0\" Brightness=\"80\"/></Video>", {kSet + "image_c0_brightnesspercent=80"})}},
      // One request for each window the camera has, then the channel's one sensitivity. The window covers
      // the left half of the picture, in the camera's 320 x 240; the windows the host left out are switched
      // off and keep the camera's object size.
      {"motion windows",
       {"motion_c0_"},
       {Configure(Channel("><Motion Left=\"0\" Right=\"5000\" Top=\"0\" Bottom=\"10000\" Sensitivity=\"40\" "
                          "Percentage=\"20\"/>"),
                  {kSet + "motion_c0_enable=1&motion_c0_win_i0_enable=1&motion_c0_win_i0_name=0"
                          "&motion_c0_win_i0_polygon=0,0,0,240,160,240,160,0&motion_c0_win_i0_objsize=20",
                   kSet + "motion_c0_enable=1&motion_c0_win_i1_enable=0&motion_c0_win_i1_name=1"
                          "&motion_c0_win_i1_polygon=0,0,0,0,0,0,0,0&motion_c0_win_i1_objsize=15",
                   kSet + "motion_c0_enable=1&motion_c0_win_i2_enable=0&motion_c0_win_i2_name=2"
                          "&motion_c0_win_i2_polygon=0,0,0,0,0,0,0,0&motion_c0_win_i2_objsize=15",
                   kSet + "motion_c0_win_sensitivity=40"})}},
      // The mask is given in pixels of the largest picture, 1920 x 1080: its middle quarter.
      {"privacy mask",
       {"privacymask_c0_"},
       {Configure("<Video><Input Number=\"0\"><Mask Left=\"480\" Width=\"960\" Top=\"270\" Height=\"540\"/></Input>"
                  "</Video>",
                  {kSet + "privacymask_c0_enable=1&privacymask_c0_win_i0_enable=1&privacymask_c0_win_i0_name=0"
                          "&privacymask_c0_win_i0_polygon=80,60,80,180,240,180,240,60"})}},
      // A digital input asks nothing of the camera; an output sends the level of every output: a normally
      // high output, idle, is high.
      {"digital input and output",
       {"setdo.cgi"},
       {Configure("<Trigger><Input Number=\"0\" NormallyClosed=\"1\" Name=\"Door\"/>"
                  "<Output Number=\"0\" NormallyLow=\"0\" Name=\"Siren\"/></Trigger>",
                  {"GET /cgi-bin/dido/setdo.cgi?do0=1"})}},
      // The audio input's name and switch are the plug-in's own; only the brightness goes to the camera.
      {"audio",
       {"audioin", "image_c0_"},
       {Configure("<Audio><Input Number=\"0\" Name=\"Mic\"/></Audio><Codec><AudioChannel Number=\"0\" Enabled=\"0\"/>"
                  "</Codec><Video><Input Number=\"0\" Brightness=\"60\"/></Video>",
                  {kSet + "image_c0_brightnesspercent=60"})}},
  });
}

TEST_F(CameraRequests, PanTiltZoomMoves) {
  const std::vector<std::string> moves = {"camctrl.cgi"};
  Run({
      // Joystick speeds for an SD model go up to 127: host speed 5 (Parm 4) is 2 x 5 - 1.
      {"pan right, then stop",
       moves,
       {Command(PtzCommand(34, 4), {Camctrl("vx=9&vy=0&vs=9")}),
        Command(PtzCommand(32, 0), {Camctrl("vx=0&vy=0&vs=0")})}},
      {"tilt down, then stop",
       moves,
       {Command(PtzCommand(52, 0), {Camctrl("vx=0&vy=-1&vs=1")}),
        Command(PtzCommand(54, 0), {Camctrl("vx=0&vy=0&vs=0")})}},
      {"zoom in, then stop",
       moves,
       {Command(PtzCommand(17, 1), {Camctrl("zooming=tele&zs=3")}),
        Command(PtzCommand(31, 0), {Camctrl("zoom=stop")})}},
  });
}

TEST_F(CameraRequests, PresetsAlarmPresetsAndTours) {
  const std::vector<std::string> presets = {"preset.cgi", "getparam.cgi?camctrl"};
  const std::vector<std::string> recalls = {"recall.cgi"};
  const std::string alarm = " Action=\"1\" Time=\"" + Now() + "\"";
  Run({
      // Saved in the camera's first free slot under its Number, then the camera's list is read back.
      {"save a preset",
       presets,
       {Command(PtzCommand(58, 5),
                {"GET /cgi-bin/operator/preset.cgi?channel=0&addpos=5", "GET /cgi-bin/admin/getparam.cgi?camctrl"})}},
      {"recall a preset", recalls, {Command(PtzCommand(60, 1), {Recall("Entrance")})}},
      // An alarm naming preset 3 shows it; its end sends nothing.
      {"alarm preset",
       recalls,
       {Command(PtzCommand(60, 3, alarm + " Alarm=\"1\""), {Recall("Yard")}),
        Command(PtzCommand(60, 3, " Action=\"1\" Time=\"" + Now() + "\" Alarm=\"0\""), {})}},
      // The tour starts with its first preset and moves on after its dwell.
      {"tour",
       recalls,
       {Configure("<PTZ><Presets Input=\"0\" TourEnabled=\"1\" TourDwell=\"1\" TourIdle=\"0\">"
                  "<Preset Number=\"2\" Name=\"Gate\"><Tour Position=\"1\"/></Preset>"
                  "<Preset Number=\"4\" Name=\"Dock\"><Tour Position=\"2\"/></Preset></Presets></PTZ>",
                  {Recall("Gate"), Recall("Dock")})}},
  });
}

}  // namespace
}  // namespace corvane::test
