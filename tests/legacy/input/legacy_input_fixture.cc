/*
 * Supplies what the legacy input tests share: sample camera answers, text forms of an input's
 * sizes and rates, and the fixture around one device. A test takes an answer, changes it through
 * With and passes it to Make, which configures the input and returns its implementation. The
 * requests and log lines this causes are then read back through Requests and Logged.
 * CreateInputImpl is defined here for the test program and hands out no class but
 * CLegacyInputImpl, which the cast in Impl depends on.
 */
#include "legacy/input/legacy_input_fixture.h"

#include <boost/shared_ptr.hpp>

#include "camera/input/input_impl_factory.h"

namespace corvane {

// This test program's inputs stream the legacy way, as the plug-in's do for these cameras.
boost::shared_ptr<IInputImpl> CreateInputImpl(InputImplKind kind, CInput& owner, ResolutionEntry* /*maxResolution*/,
                                              const std::string& /*model*/) {
  // Another kind gets an empty pointer, so an object of a different class can't reach the cast in
  // Impl. The size entry and the model play no part in the choice.
  if (kind != InputImplKind::kLegacy) return {};
  // The pointer is built for the concrete class and then converted, so the object is later deleted
  // as a CLegacyInputImpl, whatever type holds the last reference.
  return boost::shared_ptr<CLegacyInputImpl>(new CLegacyInputImpl(owner));
}

namespace legacy_input_test {
namespace {

// The windows of a model, numbered from 0.
void AddDottedWindows(CameraParams& answer, int count, const char* width, const char* height) {
  // The window number ends the name, as in "motion.winenabled.0". Each window is switched off,
  // starts at the top left corner and is named after its number.
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    answer["motion.winenabled." + n] = "0";
    answer["motion.winname." + n] = n;
    answer["motion.winleft." + n] = "0";
    answer["motion.wintop." + n] = "0";
    answer["motion.winwidth." + n] = width;
    answer["motion.winheight." + n] = height;
    answer["motion.winobjsize." + n] = "15";
    answer["motion.winsensitivity." + n] = "70";
  }
}

// The same eight values as in the dotted form, but the number stands inside the name and the
// endings are shorter: window 2 has "motion_c0_win_i2_enable" where the dotted form has
// "motion.winenabled.2". The size is fixed at 160x120.
void AddChannelWindows(CameraParams& answer, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string prefix = "motion_c0_win_i" + std::to_string(i) + "_";
    answer[prefix + "enable"] = "0";
    answer[prefix + "name"] = std::to_string(i);
    answer[prefix + "left"] = "0";
    answer[prefix + "top"] = "0";
    answer[prefix + "width"] = "160";
    answer[prefix + "height"] = "120";
    answer[prefix + "objsize"] = "15";
    answer[prefix + "sensitivity"] = "70";
  }
}

}  // namespace

// The size is given twice, as the code 256 and as the text 320x240. The tests rely on the text:
// with "video.resolution" taken out, the answer is rejected. There is one digital input and no
// sharpness here, unlike in DottedAnswer.
CameraParams DottedSmallAnswer() {
  CameraParams answer = {
      {"system.modelname", "IP3000"},
      {"system.serialnumber", "02CA00000011"},
      {"system.firmwareversion", "IP3000-SIM-0102"},
      {"network.accessname", "live.sdp"},
      {"security.enablertspauth", "0"},
      {"video.codectype", "0"},
      {"video.size", "256"},
      {"video.resolution", "320x240"},
      {"video.actualmodulation", "0"},
      {"video.maxframe", "30"},
      {"video.quant", "3"},
      {"image.brightness", "0"},
      {"image.contrast", "0"},
      {"image.saturation", "0"},
      {"image.hue", "0"},
      {"system.di1", "0"},
      {"system.do1", "0"},
      {"motion.enabled", "1"},
  };
  // At 160x120, a window covers a quarter of the 320x240 picture.
  AddDottedWindows(answer, 3, "160", "120");
  return answer;
}

// There is no "video.resolution", so the size comes from the code 3, which the tests expect to be
// read as 352x288. It has no rate control names either, and the tests count on that to get no
// stream settings.
CameraParams DottedAnswer() {
  CameraParams answer = {
      {"system.modelname", "IP6000"},
      {"system.serialnumber", "02CA00000012"},
      {"system.firmwareversion", "IP6000-SIM-0205"},
      {"network.accessname", "live.sdp"},
      {"security.enablertspauth", "0"},
      {"video.codectype", "0"},
      {"video.size", "3"},
      {"video.actualmodulation", "1"},
      {"video.maxframe", "25"},
      {"video.quant", "3"},
      {"image.brightness", "0"},
      {"image.contrast", "0"},
      {"image.saturation", "0"},
      {"image.hue", "0"},
      {"image.sharpness", "0"},
      {"system.di1", "0"},
      {"system.di2", "0"},
      {"system.do1", "0"},
      {"motion.enabled", "1"},
      {"privacymask.enabled", "0"},
      {"privacymask.winenabled.0", "0"},
      {"privacymask.winname.0", "0"},
      {"privacymask.winleft.0", "0"},
      {"privacymask.wintop.0", "0"},
      {"privacymask.winwidth.0", "0"},
      {"privacymask.winheight.0", "0"},
  };
  // Two windows of 176x144, half the width and half the height of the 352x288 picture.
  AddDottedWindows(answer, 2, "176", "144");
  return answer;
}

// Underscored and dotted names are mixed on purpose of the lookup: the audio entries have dots,
// most others underscores. Tests depend on what is absent as well as on what is there: no hue, no
// H.264 setting and no watermark name. The audio mode is pcma, so a fresh reading has something to
// correct to pcmu. Adding or changing one of these shifts the counts of requests in the tests.
CameraParams GlobalAnswer() {
  CameraParams answer = {
      {"system_info_modelname", "IP7000"},
      {"system_info_serialnumber", "02CA00000013"},
      {"system_info_firmwareversion", "IP7000-SIM-0200b"},
      {"capability_api_httpversion", "0200b"},
      {"capability_nvideoin", "1"},
      {"capability_ndi", "1"},
      {"capability_ndo", "1"},
      {"capability_videoin_codec", "mjpeg,mpeg4"},
      {"capability_videoin_resolution", "qcif,cif,4cif"},
      {"capability_videoin_maxframerate", "30,30,30"},
      {"capability.audio.mic", "1"},
      {"capability.audioin.codec", "g711"},
      {"status_videoactualmodulation", "ntsc"},
      {"network_http_port", "80"},
      {"network_rtsp_port", "554"},
      {"network_rtsp_authmode", "disable"},
      {"network_rtsp_s0_accessname", "live.sdp"},
      {"network_http_s0_accessname", "video.mjpg"},
      {"di_i0_normalstate", "high"},
      {"do_i0_normalstate", "open"},
      {"videoin_c0_s0_codectype", "mpeg4"},
      {"videoin_c0_s0_resolution", "cif"},
      {"videoin_c0_s0_mpeg4_maxframe", "30"},
      {"videoin_c0_s0_mpeg4_quant", "3"},
      {"videoin_c0_s0_mpeg4_ratecontrolmode", "vbr"},
      {"videoin_c0_s0_mpeg4_bitrate", "1000000"},
      {"videoin_c0_s0_mjpeg_maxframe", "30"},
      {"videoin_c0_s0_mjpeg_quant", "3"},
      {"image_c0_brightness", "0"},
      {"image_c0_contrast", "0"},
      {"image_c0_saturation", "0"},
      {"image_c0_sharpness", "0"},
      {"audioin.c0.s0.codectype", "g711"},
      {"audioin.c0.s0.g711.mode", "pcma"},
      {"audioin.c0.mute", "1"},
      {"motion_c0_enable", "1"},
      {"privacymask_c0_enable", "0"},
  };
  AddChannelWindows(answer, 3);
  return answer;
}

// Two streams on one channel with different codecs, H.264 at 1280x720 for s0 and MJPEG at 352x288
// for s1, so the stream index alone decides what an input gets. The lists of sizes and of highest
// rates have four entries each, and H.264 alone has 25 in the last place, where the others have
// 15.
CameraParams ChannelAnswer() {
  CameraParams answer = {
      {"system_info_modelname", "IP8000"},
      {"system_info_serialnumber", "02CA00000014"},
      {"system_info_firmwareversion", "IP8000-SIM-0300c"},
      {"capability_api_httpversion", "0300c"},
      {"capability_nvideoin", "1"},
      {"capability_nmediastream", "2"},
      {"capability_ndi", "1"},
      {"capability_ndo", "1"},
      {"capability_videoin_codec", "mjpeg,mpeg4,h264"},
      {"capability_videoin_c0_resolution", "176x144,352x288,640x480,1280x720"},
      {"capability_videoin_c0_mode0_resolution", "176x144,352x288,640x480,1280x720"},
      {"capability_videoin_c0_mode0_maxfps_mjpeg", "25,25,25,15"},
      {"capability_videoin_c0_mode0_maxfps_mpeg4", "25,25,25,15"},
      {"capability_videoin_c0_mode0_maxfps_h264", "25,25,25,25"},
      {"network_http_port", "80"},
      {"network_rtsp_port", "8554"},
      {"network_rtsp_authmode", "basic"},
      {"network_rtsp_s0_accessname", "live1.sdp"},
      {"network_rtsp_s1_accessname", "live2.sdp"},
      {"network_http_s0_accessname", "video1.mjpg"},
      {"network_http_s1_accessname", "video2.mjpg"},
      {"di_i0_normalstate", "high"},
      {"do_i0_normalstate", "open"},
      {"videoin_c0_cmosfreq", "50"},
      {"videoin_c0_mode", "0"},
      {"videoin_c0_s0_codectype", "h264"},
      {"videoin_c0_s0_resolution", "1280x720"},
      {"videoin_c0_s1_codectype", "mjpeg"},
      {"videoin_c0_s1_resolution", "352x288"},
      {"image_c0_brightness", "0"},
      {"image_c0_contrast", "0"},
      {"image_c0_saturation", "0"},
      {"image_c0_sharpness", "0"},
      {"motion_c0_enable", "1"},
  };
  AddChannelWindows(answer, 3);
  // Writes 2 streams * 3 codecs * 4 settings = 24 entries, such as "videoin_c0_s1_mjpeg_quant".
  // Since each stream has the settings of the three codecs, a test can switch a stream's codec by
  // changing its codectype entry alone.
  for (const char* s : {"0", "1"}) {
    for (const char* codec : {"h264", "mpeg4", "mjpeg"}) {
      const std::string prefix = std::string("videoin_c0_s") + s + "_" + codec + "_";
      answer[prefix + "maxframe"] = "25";
      answer[prefix + "quant"] = "3";
      answer[prefix + "ratecontrolmode"] = "vbr";
      answer[prefix + "bitrate"] = "2000000";
    }
  }
  return answer;
}

// The answer comes by value, so the caller's map stays as it was and the edited copy is returned.
CameraParams With(CameraParams answer, Changes changes) {
  for (const auto& [name, value] : changes) {
    // An empty value takes the name out, which is how a test describes a camera that doesn't
    // report a setting. A name with an empty value therefore can't be made this way; erasing a
    // name that isn't there does nothing.
    if (value.empty())
      answer.erase(name);
    else
      answer[name] = value;
  }
  return answer;
}

// Puts the sizes into one string that a test can compare whole, in the order of the container. An
// entry with key k, 352x288, rate 25 and camera value cif reads "k=352x288@25/cif"; a "-" at the
// end marks one whose flag is 0. Without a camera value the slash is left out too.
std::string Sizes(const CInput& input) {
  std::string text;
  for (const auto& [key, entry] : input.resolutions) {
    if (!text.empty()) text += ",";
    text += key + "=" + std::to_string(entry.width) + "x" + std::to_string(entry.height) + "@" +
            std::to_string(entry.maxFrameRate);
    if (!entry.cameraValue.empty()) text += "/" + entry.cameraValue;
    if (entry.flag == 0) text += "-";
  }
  return text;
}

std::string Rates(const CInput& input) {
  std::string text;
  // The brackets around the choice are needed: "+" binds tighter than "?:", so without them the
  // first rate would be replaced by the empty text. Rates 5 and 10 give "5,10".
  for (const int rate : input.frameRates) text += (text.empty() ? "" : ",") + std::to_string(rate);
  return text;
}

// Runs before the body of each test, as GoogleTest builds a new fixture object for each. It
// prepares the fixture's device alone, with the loopback address; a test that creates a CDevice of
// its own has to set what it needs there.
LegacyInputTest::LegacyInputTest() {
  device.address_options().Parse("127.0.0.1");
  device.alarm_state().Init(1);
}

// Returns the implementation even when the camera was rejected, so a test can look at what a
// stopped reading left behind; the verdict is passed through `result` if the caller wants it. The
// model is IP7000 whichever answer is used, and the changed flag is dropped, so a test that needs
// either calls CreateImplementation itself.
CLegacyInputImpl& LegacyInputTest::Make(CInput& input, const CameraParams& answer, std::int32_t* result) {
  bool changed = false;
  const std::int32_t configured = input.CreateImplementation(&device, answer, &changed, "IP7000");
  if (result != nullptr) *result = configured;
  return Impl(input);
}

// The input keeps ownership; the reference is good as long as input.impl holds this object. The
// cast is not checked at run time and is right because of what CreateInputImpl returns.
CLegacyInputImpl& LegacyInputTest::Impl(CInput& input) {
  EXPECT_TRUE(input.impl);
  return *static_cast<CLegacyInputImpl*>(input.impl.get());
}

// Counts the lines that contain the text, over everything the host has logged since it was last
// cleared.
std::size_t LegacyInputTest::Logged(const std::string& text) const {
  std::size_t count = 0;
  for (const std::string& line : host.Logs())
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

// Cuts each queued text before " HTTP/1.0", which leaves the method and the target and drops the
// header lines. A text without that mark is kept whole, because find then gives npos and substr
// takes everything. The queue is just read, so a second call sees the same requests.
std::vector<std::string> LegacyInputTest::Requests() {
  std::vector<std::string> lines;
  for (const std::string& text : device.queue()) lines.push_back(text.substr(0, text.find(" HTTP/1.0\r\n")));
  return lines;
}

}  // namespace legacy_input_test
}  // namespace corvane
