/*
 * Stands in for the host and the processing loop around a real manager, so that a fuzzer can drive
 * camera devices from plain text. Host text is parsed as XML and applied to the manager, while
 * camera text goes through the HTTP response parser and reaches a device only if it is accepted.
 * What the manager sends back arrives at the host callback, which stops the process on XML that
 * does not parse. The plug-in descriptor is one object for the whole process, so creating a
 * manager also resets the settings that an earlier input may have changed. A run creates the
 * manager, configures it, and only then looks up a device to feed, tick and describe.
 */
#include "camera_harness.h"

#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/executor/http_request_executor.h"
#include "framework/host/host_interface.h"
#include "framework/manager/manager.h"
#include "framework/scheduler/delayed_executor.h"

// Name lookups would reach the resolver: here only numeric addresses and ports resolve.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT finds the definition that follows this one in the search order, which is the C
  // library's; calling getaddrinfo by name here would recurse. The static keeps the lookup to the
  // first call.
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  // The caller's hints are const and may be null, so the flags are added to a copy, which starts
  // zeroed when there are no hints.
  addrinfo numeric = hints != nullptr ? *hints : addrinfo{};
  // With these flags a host name or a service name such as "http" fails at once with an error
  // code, without a query; the caller's other flags stay set.
  numeric.ai_flags |= AI_NUMERICHOST | AI_NUMERICSERV;
  return next(node, service, &numeric, result);
}

namespace corvane::fuzz {
namespace {

// A directory of the fuzzer's own, which goes when the process ends normally.
class OwnFileDirectory {
 public:
  // mkdtemp writes the unique suffix over the six X characters in place, so the pattern has to be
  // a mutable string and path_ is taken from it only afterwards. Without the directory there is no
  // path to derive the plug-in's file name from, so a failure ends the process.
  OwnFileDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~OwnFileDirectory() {
    // The overload with an error code reports a failed removal through it; the throwing one could
    // let an exception out of a destructor, which would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// This plug-in's identity and defaults; its devices are camera devices.
class FuzzDescriptor final : public ipPluginInstance {
 public:
  // 0x190000 is 1638400 in decimal, the ID that the Devices, PTZ and Analytics elements of the
  // documents below carry; change them together.
  std::uint32_t GetPluginId() const override { return kPluginId; }
  const char* GetModuleName() const override { return "Corvane"; }
  const char* GetManufacturer() const override { return "Vivotek"; }
  // The pointer goes into own_file_, so it stays valid as long as the descriptor does and the
  // string is not changed.
  const char* GetConfigFileName() const override { return own_file_.c_str(); }
  std::uint32_t GetVersionWord1() const override { return 0x1000068; }
  std::uint32_t GetVersionWord2() const override { return 0x1000080; }
  // Non-zero: pan/tilt/zoom command elements are applied.
  std::uint32_t GetVersionWord4() const override { return 0x2000010; }
  ipDevice* CreateDevice(std::uint32_t device_number, std::uint32_t /*slot_index*/) override {
    return new CDevice(device_number);
  }
  std::uint16_t GetDefaultPort() const override { return 80; }
  const char* GetDefaultUsername() const override { return "root"; }
  const char* GetDefaultPassword() const override { return ""; }
  bool SupportsAnalytics() const override { return true; }

 private:
  // The plug-in's own file is never saved: its directory does not exist. A save flushes the file to the disk,
  // which would slow every input down several times over, and the file's text is the host's copy of the
  // description, which the host checks.
  OwnFileDirectory directory_;
  // Must stay declared after directory_: members are initialised in declaration order, and this
  // initialiser reads the directory's path. Only the outer directory is created, never "absent",
  // so opening the file for writing fails.
  std::string own_file_ = (directory_.path() / "absent" / "corvane.xml").string();
};

// Nothing is ever transferred: the loop that would drive transfers does not run.
class IdleExecutor final : public ipcam::IHttpRequestExecutor {
 public:
  bool Perform() override { return false; }
  // Leaves the three sets untouched; no descriptor is negative, so -1 cannot be taken for one to
  // wait on.
  int FdSet(fd_set*, fd_set*, fd_set*) override { return -1; }
  void SetLimits(std::uint64_t, std::uint64_t) override {}
  ipcam::ExecutorStatistics GetStatistics() override { return {}; }
};

// Reads every byte it is handed, so that a record that claims more than it holds is caught, and checks that
// each XML document it receives parses. Cipher requests come back unchanged: the output is the input.
std::int32_t Host(HostRecord* record, std::uint64_t /*reserved*/) {
  // A release record and a record without data have nothing to read, so they are answered before
  // the pointer is used.
  if (record->kind == kHostRecordRelease || record->data == 0) return 0;
  // A cipher record gives its byte count in value, the other kinds in length.
  const std::size_t length = record->kind == kHostRecordCipher ? record->value : record->length;
  // Making this copy is what touches all the claimed bytes, so a memory checker sees a length that
  // is too large. It also adds the terminating NUL that Parse relies on.
  const std::string data(reinterpret_cast<const char*>(record->data), length);
  if (record->kind == kHostRecordDocument || record->kind == kHostRecordEvent) {
    TiXmlDocument document;
    document.Parse(data.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // The trap ends the process, so the fuzzer keeps the input that led here. TinyXML also reports
    // an empty document as an error, so an empty document or event record with a non-null pointer
    // stops here too.
    if (document.Error()) __builtin_trap();
  }
  return 0;
}

// A string_view need not end in NUL, and Parse takes a C string, hence the copy; text behind an
// embedded NUL is not parsed. TinyXML copies what it keeps, so the document outlives the local
// string. Malformed text is not rejected here: the callers pass on whatever was parsed.
void ParseHostText(TiXmlDocument& document, std::string_view text) {
  const std::string copy(text);
  document.Parse(copy.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
}

// An answer as a camera sends it: name='value' lines under a 200 status.
std::string AnswerText(std::initializer_list<std::pair<const char*, const char*>> parameters) {
  // The body is built first because the header states its size. The pair capability_ndi and 1
  // becomes capability_ndi='1' plus CR LF, 20 bytes, so alone it would give Content-Length: 20.
  // Values are written as they are, without escaping.
  std::string body;
  for (const auto& [name, value] : parameters) body.append(name).append("='").append(value).append("'\r\n");
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

// The counts agree with the entries: one video input with two streams, s0 in H.264 at 1920x1080
// and s1 in MJPEG at 640x480. The five resolutions are matched by five rates in each codec's list.
// Underscore and dotted names are mixed, so both spellings reach the parser. Presets count from 0
// here but from 1 in the host's document: i0 is "Entrance", which is Preset Number 1 there. The
// last four of the eight names are empty.
std::string DomeAnswer() {
  return AnswerText({
      {"system_hostname", "Dome"},
      {"system_info_modelname", "SD9000"},
      {"system_info_extendedmodelname", "SD9000"},
      {"system_info_serialnumber", "02CA00000002"},
      {"system_info_firmwareversion", "SD9000-SIM-0310a"},
      {"system_ntp", ""},
      {"system_timezone", "GMT+00:00"},
      {"system_timezoneindex", "0"},
      {"system_daylight_enable", "0"},
      {"capability_api_httpversion", "0310a"},
      {"capability_nvideoin", "1"},
      {"capability_nmediastream", "2"},
      {"capability_ndi", "1"},
      {"capability_ndo", "1"},
      {"capability_npir", "0"},
      {"capability_joystick", "1"},
      {"capability_ptzenabled", "1"},
      {"capability_ptz_panspeedlv", "7"},
      {"capability_ptz_tiltspeedlv", "7"},
      {"capability_ptz_zoomspeedlv", "5"},
      {"capability_videoin_codec", "mjpeg,h264,h265"},
      {"capability_videoin_c0_resolution", "176x144,320x240,640x480,1280x720,1920x1080"},
      {"capability_videoin_c0_mjpeg_maxframerate", "30,30,30,30,30"},
      {"capability_videoin_c0_h264_maxframerate", "30,30,30,30,30"},
      {"capability_videoin_c0_h265_maxframerate", "30,30,30,30,30"},
      {"capability.naudioin", "1"},
      {"capability.audioin.codec", "aac4,g711,g726"},
      {"network_http_port", "80"},
      {"network_rtsp_port", "554"},
      {"network_rtsp_s0_accessname", "live1s1.sdp"},
      {"network_rtsp_s1_accessname", "live1s2.sdp"},
      {"di_i0_normalstate", "high"},
      {"do_i0_normalstate", "open"},
      {"videoin_c0_cmosfreq", "60"},
      {"videoin_c0_s0_codectype", "h264"},
      {"videoin_c0_s0_resolution", "1920x1080"},
      {"videoin_c0_s1_codectype", "mjpeg"},
      {"videoin_c0_s1_resolution", "640x480"},
      {"videoin_c0_s0_h264_maxframe", "30"},
      {"videoin_c0_s0_h264_ratecontrolmode", "cbr"},
      {"videoin_c0_s0_h264_quant", "3"},
      {"videoin_c0_s0_h264_qvalue", "23"},
      {"videoin_c0_s0_h264_qpercent", "45"},
      {"videoin_c0_s0_h264_cbr_quant", "100"},
      {"videoin_c0_s0_h264_cbr_qpercent", "70"},
      {"videoin_c0_s0_h264_bitrate", "3000000"},
      {"videoin_c0_s0_h264_maxvbrbitrate", "40000000"},
      {"videoin_c0_s1_mjpeg_maxframe", "15"},
      {"videoin_c0_s1_mjpeg_ratecontrolmode", "vbr"},
      {"videoin_c0_s1_mjpeg_quant", "99"},
      {"videoin_c0_s1_mjpeg_qvalue", "23"},
      {"image_c0_brightnesspercent", "50"},
      {"image_c0_contrastpercent", "50"},
      {"image_c0_saturationpercent", "50"},
      {"image_c0_sharpnesspercent", "50"},
      {"motion_c0_enable", "1"},
      {"motion_c0_win_sensitivity", "70"},
      {"motion_c0_win_i0_enable", "1"},
      {"motion_c0_win_i0_name", "0"},
      {"motion_c0_win_i0_polygon", "0,0,0,120,160,120,160,0"},
      {"motion_c0_win_i0_objsize", "15"},
      {"motion_c0_win_i1_enable", "0"},
      {"motion_c0_win_i1_name", "1"},
      {"motion_c0_win_i1_polygon", ""},
      {"privacymask_c0_enable", "0"},
      {"privacymask_c0_win_i0_enable", "0"},
      {"privacymask_c0_win_i0_polygon", ""},
      {"audioin.c0.s0.codectype", "aac4"},
      {"audioin.c0.s0.g711.mode", "pcmu"},
      {"audioin.c0.mute", "0"},
      {"camctrl_c0_isptz", "1"},
      {"camctrl_c0_cameraid", "1"},
      {"camctrl_c0_preset_i0_name", "Entrance"},
      {"camctrl_c0_preset_i1_name", "Gate"},
      {"camctrl_c0_preset_i2_name", "Yard"},
      {"camctrl_c0_preset_i3_name", "Dock"},
      {"camctrl_c0_preset_i4_name", ""},
      {"camctrl_c0_preset_i5_name", ""},
      {"camctrl_c0_preset_i6_name", ""},
      {"camctrl_c0_preset_i7_name", ""},
  });
}

// The counterpart for device 2 of the host's document: its first two preset names, Home and Door,
// are that device's presets 1 and 2, and its four preset entries match MaxPresets there. Unlike
// the dome it reports no joystick, has a single stream, and gives the picture settings as plain
// values around 0 instead of percentages.
std::string SteppingCameraAnswer() {
  return AnswerText({
      {"system.hostname", "Camera"},
      {"system.modelname", "PZ6000"},
      {"system.serialnumber", "02CA00000012"},
      {"system.firmwareversion", "PZ6000-SIM-0205"},
      {"system.ntp", ""},
      {"system.timezone", "GMT+01:00"},
      {"system.daylight_enable", "0"},
      {"network.accessname", "live.sdp"},
      {"video.codectype", "0"},
      {"video.size", "3"},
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
      {"motion.winenabled.0", "1"},
      {"motion.winname.0", "0"},
      {"motion.winleft.0", "0"},
      {"motion.wintop.0", "0"},
      {"motion.winwidth.0", "176"},
      {"motion.winheight.0", "144"},
      {"motion.winobjsize.0", "15"},
      {"motion.winsensitivity.0", "70"},
      {"privacymask.enabled", "0"},
      {"capability_joystick", "0"},
      {"capability_ptz_panspeedlv", "5"},
      {"capability_ptz_tiltspeedlv", "5"},
      {"capability_ptz_zoomspeedlv", "4"},
      {"camctrl_c0_isptz", "1"},
      {"camctrl.presetname.0", "Home"},
      {"camctrl.presetname.1", "Door"},
      {"camctrl.presetname.2", "Window"},
      {"camctrl.presetname.3", ""},
  });
}

// The pieces are joined with nothing between them, so a piece that continues a tag must begin with
// its own space, as the one starting with Quality does. Device 1 carries the full set of settings:
// its schedule covers hours 0 to 167, the 168 hours of a week, and its Context element sets up a
// second stream at 640x480, the size the dome reports for s1. Device 2 is smaller and has an
// option appended to its address after '#'.
const char kHostConfiguration[] =
    R"(<Tolm Delta="1"><Devices ID="1638400">)"
    R"(<Device Number="1" Enabled="1" ipAddress="127.0.0.1" Port="1" username="root" password="secret">)"
    R"(<Video><Input Number="0" Name="Lobby" Brightness="60" Contrast="50" Hue="50" Saturation="45" Sharpness="40">)"
    R"(<Schedule><Entry FirstHour="0" LastHour="167" Record="1"/></Schedule><Motion PreMotion="2000" PostMotion="3000"/>)"
    R"(<Mask Left="64" Width="128" Top="48" Height="96"/></Input></Video>)"
    R"(<Audio><Input Number="0" Name="Lobby microphone"/></Audio>)"
    R"(<Trigger><Input Number="0" Name="Door contact" NormallyClosed="1"/><Output Number="0" Name="Siren" NormallyLow="0"/>)"
    R"(</Trigger>)"
    R"(<PTZ Enabled="1"><Presets Input="0" MaxPresets="8" TourEnabled="1" TourDwell="10" TourIdle="30" TourMax="8">)"
    R"(<Preset Number="1" Name="Entrance"><Tour Position="1"/></Preset><Preset Number="2" Name="Gate"><Tour Position="2"/>)"
    R"(</Preset><Preset Number="3" Name="Yard"/></Presets></PTZ>)"
    R"(<Codec><Encoder Number="0"><Channel Number="0" Enabled="1" Width="1920" Height="1080" Standard="5" Framerate="15")"
    R"( Quality="6"><StreamSettings><RateControl><CVBR Selected="1"><Quality Value="60"/><MaximumBitrate Value="4000"/>)"
    R"(</CVBR></RateControl></StreamSettings>)"
    R"(<Motion Left="0" Right="5000" Top="0" Bottom="10000" Sensitivity="70" Percentage="20"/></Channel>)"
    R"(<AudioChannel Number="0" Enabled="1"/></Encoder></Codec>)"
    R"(<Context Number="1"><Video><Input Number="0"/></Video><Codec><Encoder Number="0"><Channel Number="0" Enabled="1")"
    R"( Width="640" Height="480" Standard="0" Framerate="10" Quality="5"/></Encoder></Codec></Context></Device>)"
    R"(<Device Number="2" Enabled="1" ipAddress="127.0.0.1#timezone=camera" Port="2" username="operator")"
    R"( password="Secret-7">)"
    R"(<Video><Input Number="0" Name="Yard" Brightness="1"/></Video>)"
    R"(<PTZ Enabled="1"><Presets Input="0" MaxPresets="4" TourEnabled="0" TourDwell="5" TourIdle="20" TourMax="4">)"
    R"(<Preset Number="1" Name="Home"/><Preset Number="2" Name="Door"/></Presets></PTZ>)"
    R"(<Codec><Encoder Number="0"><Channel Number="0" Enabled="1" Width="352" Height="240" Standard="4" Framerate="25")"
    R"( Quality="4"/></Encoder></Codec></Device>)"
    R"(</Devices><Analytics ID="1638400"><Device Number="1"/></Analytics></Tolm>)";

// The Time of device 1's last command, 1700000003, is kStartTime plus 3, so TickPtz reaches it on
// its fourth tick. A run of three seconds or fewer stops before that moment; keep the two values
// in step.
const char kPtzCommands[] =
    R"(<Tolm><PTZ ID="1638400"><Devices ID="1638400">)"
    R"(<Device Number="1"><Video><Input Number="0" Opcode="34" Parm="20"/><Input Number="0" Opcode="53" Parm="8"/>)"
    R"(<Input Number="0" Opcode="17" Parm="2"/><Input Number="0" Opcode="60" Parm="2" Action="1" Time="1700000003")"
    R"( Alarm="1"/></Video></Device>)"
    R"(<Device Number="2"><Video><Input Number="0" Opcode="33" Parm="64"/><Input Number="0" Opcode="52" Parm="3"/>)"
    R"(<Input Number="0" Opcode="18" Parm="1"/><Input Number="0" Opcode="60" Parm="1"/></Video></Device>)"
    R"(</Devices></PTZ></Tolm>)";

std::unique_ptr<ipManager> NewManager() {
  // Installed before the manager is constructed, so records sent from its constructor onwards are
  // checked as well.
  SetHostCallback(&Host);
  // The descriptor is the process's: what an earlier input's globals set must not reach this one.
  ipPluginInstance& descriptor = GetPluginInstance();
  descriptor.time_server.clear();
  descriptor.seconds_per_connect = ipPluginInstance::kDefaultSecondsPerConnect;
  // The manager owns its idle executor, but the delayed executor is the process-wide instance, so
  // that one is shared by successive managers.
  return std::make_unique<ipManager>(std::make_unique<IdleExecutor>(), ipcam::CDelayedExecutor::Instance());
}

// The document lives only for this call. It may be applied repeatedly to one manager: the camera
// answer fuzzer does so before and after the answers, so the same settings meet a device that
// knows nothing of its camera and one that does.
void Configure(ipManager& manager, std::string_view text) {
  TiXmlDocument document;
  ParseHostText(document, text);
  manager.ProcessConfigXml(document, false);
}

// Commands address devices by number, so the configuration that names those devices has to be
// applied first.
void Command(ipManager& manager, std::string_view text) {
  TiXmlDocument document;
  ParseHostText(document, text);
  manager.ProcessCommandXml(document);
}

// The cast gives null both for a number without a device and for a device of another type.
CDevice* Camera(ipManager& manager, std::uint32_t number) { return dynamic_cast<CDevice*>(manager.GetDevice(number)); }

bool ParseAnswer(std::string_view text, CameraParams& fields) {
  const std::string received(text);
  bool ok = false;
  std::string status;
  // Both results are needed: a non-zero return alone does not mean success, because ok carries the
  // verdict on the status. The call stands on the left of && so that ok is read only after it has
  // been set.
  return CConnection::ParseHttpResponse(received.c_str(), ok, status, fields, /*parse_body=*/true) != 0 && ok;
}

// The fields start empty for each answer and are dropped if it is refused, so a rejected answer
// leaves the device's parameters as they were and nothing carries over to the next one.
void Answer(CDevice& device, std::string_view text) {
  CameraParams fields;
  if (ParseAnswer(text, fields)) device.ParseCameraParameters(fields);
}

// Ten seconds give ticks at kStartTime through kStartTime + 9; zero or a negative count gives
// none. The device is itself the configuration connection, so requests made by a tick go to that
// base object.
void TickPtz(CDevice& device, int seconds) {
  CHTTPConfigConnection& connection = device;
  for (int second = 0; second < seconds; ++second) {
    for (const auto& input : device.inputs()) input->ptz.Tick(&connection, kStartTime + second);
    // Stands for the camera having taken this second's requests. No loop runs to send them, so
    // without it they would still be pending when the next second's tick comes.
    connection.Restart();
  }
}

// The description goes to the Host callback, which is where XML that does not parse is caught;
// call this after the answers and commands whose effect it should show.
void Describe(ipManager& manager) { manager.SendInitialInfo(); }

// The pieces are views into data, so the input must outlive them. Empty input gives one empty
// piece, and a trailing NUL gives an empty last piece. Once the limit is reached the rest is
// dropped: "a", NUL, "b", NUL, "c" with a limit of 2 gives "a" and "b". A limit of 0 gives none.
std::vector<std::string_view> SplitAtNul(std::string_view data, std::size_t limit) {
  std::vector<std::string_view> pieces;
  while (pieces.size() < limit) {
    const std::size_t end = data.find('\0');
    pieces.push_back(data.substr(0, end));
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  return pieces;
}

}  // namespace corvane::fuzz

// The descriptor of the fuzzer program.
ipPluginInstance& GetPluginInstance() {
  // Built on the first call and shared by all later ones, which is why NewManager resets its
  // settings. It is destroyed at normal exit, and its temporary directory is removed with it.
  static corvane::fuzz::FuzzDescriptor descriptor;
  return descriptor;
}
