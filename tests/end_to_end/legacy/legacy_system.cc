/*
 * Runs a simulated camera against the loaded plug-in and judges what the host received from it.
 * Start brings up the camera first, then the plug-in, and only then hands over the configuration,
 * because the device element needs the camera's port. Records and events are then read back from
 * the host, picked out by the source address that VideoAddress and AudioAddress compute. The
 * judges compare them with the very clips the camera was given, decoding video through FFmpeg.
 * Checks here report by string: empty means no fault, anything else is a phrase for the test's
 * failure message.
 */
#include "end_to_end/legacy/legacy_system.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <utility>

#include "support/child_process.h"
#include "support/private_network.h"

namespace corvane::test::legacy_e2e {
namespace {

using e2e::Bytes;
using e2e::ClipFolder;
using e2e::ClipKind;
using e2e::DecodeWithFfmpeg;
using e2e::MakeClip;
using e2e::ReadFile;
using e2e::WriteFile;

// It begins with zero bytes, so it has to be turned into a string with its size; read as a C
// string it would be empty.
constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
// A record's time stamp is the camera's wall clock when it sent the picture: here, within this of the host's.
constexpr std::int64_t kClockToleranceSeconds = 10;

std::string Hex(std::string_view bytes, std::size_t count = 16) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < count; ++i) {
    // Plain char may be signed: without the cast, 0xff shifted right by 4 would be -1 and index in
    // front of the digits. As an unsigned byte it gives 15 and 15, "ff".
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    text += digits[byte >> 4];
    text += digits[byte & 15];
    text += ' ';
  }
  return text.empty() ? "(nothing)" : text;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text.empty() ? " (none)" : text;
}

// --- Event documents ---

void AddLeaves(const TiXmlElement& element, const std::string& path, std::vector<std::string>& lines) {
  // Each line is the path from the top to an element without child elements, with attributes in
  // brackets at every level. <Video><Input Number="0" Time="5" Record="1"/></Video> becomes
  // "Video/Input(Number=0,Record=1)".
  std::string here = path.empty() ? element.ValueStr() : path + "/" + element.ValueStr();
  std::string attributes;
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    const std::string name = attribute->Name();
    // Time stamps change from run to run; leaving them out lets tests compare whole lines.
    if (name != "Time" && name != "Milliseconds")
      attributes += (attributes.empty() ? "" : ",") + name + "=" + attribute->Value();
  }
  if (!attributes.empty()) here += "(" + attributes + ")";
  // Only the innermost elements give a line. An outer element's attributes are not lost, since its
  // text is part of every path below it.
  if (element.FirstChildElement() == nullptr) lines.push_back(here);
  for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    AddLeaves(*child, here, lines);
}

// Below Devices/Device, or from the Analytics element on.
std::vector<std::string> Leaves(const std::string& document) {
  std::vector<std::string> lines;
  TiXmlDocument parsed;
  parsed.Parse(document.c_str());
  const TiXmlElement* root = parsed.RootElement();
  // A document that does not parse becomes one line holding its text, so it shows up in failure
  // messages instead of vanishing.
  if (root == nullptr) return {"(unreadable) " + document};
  for (const TiXmlElement* top = root->FirstChildElement(); top != nullptr; top = top->NextSiblingElement()) {
    if (top->ValueStr() != "Devices") {
      AddLeaves(*top, "", lines);
      continue;
    }
    // The Device element itself is skipped, along with its attributes. A device without children,
    // such as a bare status event, therefore gives no line at all.
    for (const TiXmlElement* device = top->FirstChildElement(); device != nullptr;
         device = device->NextSiblingElement())
      for (const TiXmlElement* child = device->FirstChildElement(); child != nullptr;
           child = child->NextSiblingElement())
        AddLeaves(*child, "", lines);
  }
  return lines;
}

// --- Pictures of the clips ---

// The host's frame type of each picture of the clip (1 I, 2 P, 3 B), as FFprobe reads the pictures.
std::vector<std::uint8_t> PictureTypes(const VideoCodec& codec, const std::filesystem::path& clip, std::string& error) {
  // FFprobe prints the bare type letter of each picture, without keys or section headings, so the
  // output can be read one character at a time.
  const CommandResult probed =
      RunCommand({"ffprobe", "-v", "error", "-f", codec.demuxer, "-i", clip.string(), "-select_streams", "v:0",
                  "-show_entries", "frame=pict_type", "-of", "default=noprint_wrappers=1:nokey=1"});
  if (!probed.ok()) {
    error = "ffprobe could not read the clip: " + probed.err;
    return {};
  }
  std::vector<std::uint8_t> types;
  // Line ends and other letters are passed over. A picture of another type would thus be missing
  // from the count, which JudgeVideo holds against the size of the decoded pictures.
  for (const char c : probed.out) {
    if (c == 'I') types.push_back(1);
    if (c == 'P') types.push_back(2);
    if (c == 'B') types.push_back(3);
  }
  return types;
}

Bytes Decoded(const VideoCodec& codec, const std::filesystem::path& file, std::string& error) {
  // Raw yuv420p has no headers: the pictures lie back to back, each of the same size, so
  // JudgeVideo can cut them apart by division.
  return DecodeWithFfmpeg({"-f", codec.demuxer, "-i", file.string()}, {"-f", "rawvideo", "-pix_fmt", "yuv420p"}, error);
}

// How the record must look whole for its codec; empty when it does.
std::string WholeFrameFault(const VideoCodec& codec, const HostFrame& frame) {
  const std::string& bytes = frame.bytes;
  if (codec.clip == Clip::kJpeg) {
    // The size test must come first: with fewer than two bytes, size() - 2 would wrap round and
    // compare would throw.
    if (bytes.size() < 4 || bytes.compare(0, 2, "\xff\xd8") != 0 || bytes.compare(bytes.size() - 2, 2, "\xff\xd9") != 0)
      return "is not a JPEG from SOI to EOI: " + Hex(bytes);
    return "";
  }
  if (codec.clip == Clip::kMpeg4) {
    // The length is given because the text starts with a zero byte, at which a C string would end.
    const std::string vop("\x00\x00\x01\xb6", 4);
    const std::size_t first = bytes.find(vop);
    if (bytes.compare(0, 3, std::string("\x00\x00\x01", 3)) != 0 || first == std::string::npos)
      return "is not an MPEG-4 frame: " + Hex(bytes);
    // A second VOP means that two pictures were put into one record.
    if (bytes.find(vop, first + 1) != std::string::npos) return "holds more than one VOP";
    return "";
  }
  const std::string start(reinterpret_cast<const char*>(kStartCode), sizeof kStartCode);
  // Five bytes are the least that can hold the start code and a NAL unit's header byte.
  if (bytes.size() < 5 || bytes.compare(0, 4, start) != 0) return "does not begin with 00 00 00 01: " + Hex(bytes);
  std::vector<int> types;  // of the NAL units, in order
  // Looks for 00 00 01 without a zero in front of it. Starting at 4 steps over the leading start
  // code and keeps bytes[at - 1] in range. The tail of a four-byte start code is let through,
  // because the byte before it is zero. H.264 escapes this pattern inside a NAL unit, so a hit is
  // a real start code.
  for (std::size_t at = 4; at + 3 <= bytes.size(); ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at - 1] != 0)
      return "has a NAL unit behind a three-byte start code at byte " + std::to_string(at);
  }
  // The low five bits of the byte behind a start code are the NAL unit type: 0x67 gives 7
  // (sequence parameters), 0x68 gives 8 (picture parameters), 0x65 gives 5 (a key picture's
  // slice). A start code with nothing behind it ends the loop.
  for (std::size_t at = bytes.find(start); at != std::string::npos && at + 4 < bytes.size();
       at = bytes.find(start, at + 4))
    types.push_back(bytes[at + 4] & 0x1f);
  // The three types must stand first and in this order; further slices may follow. Other pictures
  // may hold any types.
  if (frame.record.frame_type == 1 && (types.size() < 3 || types[0] != 7 || types[1] != 8 || types[2] != 5))
    return "is a key frame not led by its parameter sets: " + Hex(bytes, 32);
  return "";
}

// Returns the first fault only, header before content, worded to follow "record N ". The type
// argument is the clip's own picture type, so WholeFrameFault can rely on frame_type once this has
// passed.
std::string RecordFault(const VideoCodec& codec, const HostFrame& frame, std::uint8_t type) {
  const HostRecord& record = frame.record;
  if (record.format != (kMediaFormatBase | codec.format_bits))
    return "has the format word " + std::to_string(record.format);
  if (record.size != sizeof(HostRecord) || record.version != 1 || record.inner_size != 168 || record.inner_version != 1)
    return "has a wrong record header";
  if (record.length != frame.bytes.size()) return "has a length that differs from its frame";
  if (record.frame_type != type)
    return "has frame type " + std::to_string(record.frame_type) + " for a picture of type " + std::to_string(type);
  if (record.flags != 0 || record.extra_length != 0)
    return "has flags " + std::to_string(record.flags) + " and " + std::to_string(record.extra_length) +
           " bytes of extra data, where neither motion, a stream request nor extra data was due";
  // This is the time of judging, not of arrival, so the tolerance must also cover the time a test
  // spends between receiving its oldest record and calling JudgeVideo.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  if (std::llabs(static_cast<std::int64_t>(record.seconds) - now) > kClockToleranceSeconds || record.milliseconds > 999)
    return "has the time " + std::to_string(record.seconds) + "." + std::to_string(record.milliseconds) +
           ", far from the wall clock's " + std::to_string(now);
  return WholeFrameFault(codec, frame);
}

}  // namespace

std::filesystem::path ClipFile(Clip clip, std::string& error) {
  // The shared clips come from MakeClip; only the one with fragmented slices leaves the switch and
  // is made below.
  switch (clip) {
    case Clip::kMpeg4: return MakeClip(ClipKind::kMp4v, error);
    case Clip::kJpeg: return MakeClip(ClipKind::kJpeg, error);
    case Clip::kH264: return MakeClip(ClipKind::kH264, error);
    case Clip::kH264Burst: return MakeClip(ClipKind::kH264Burst, error);
    case Clip::kH264FragmentedSlices: break;
  }
  std::filesystem::path path = ClipFolder() / "clip-fragmented-slices.h264";
  // An existing file is taken as it is, so a change to the command below has an effect only once
  // the old file is gone.
  if (std::filesystem::exists(path)) return path;
  // At a low quantiser each slice of the test pattern outgrows a packet.
  const CommandResult made =
      RunCommand({"ffmpeg",       "-hide_banner",
                  "-loglevel",    "error",
                  "-nostdin",     "-y",
                  "-f",           "lavfi",
                  "-i",           "testsrc2=size=640x480:rate=" + std::to_string(e2e::kVideoFrameRate),
                  "-t",           "1",
                  "-c:v",         "libx264",
                  "-bf",          "0",
                  "-g",           "5",
                  "-qp",          "10",
                  "-x264-params", "slices=3",
                  "-pix_fmt",     "yuv420p",
                  "-f",           "h264",
                  path.string()});
  if (made.ok()) return path;
  error = "ffmpeg could not make " + path.filename().string() + ": " + made.err;
  return {};
}

std::uint32_t VideoAddress(int stream) {
  // The plug-in's number fills bits 16 to 23, the device bits 8 to 15 and the stream the top four.
  // With plug-in 0x190000, device 1 and stream 1 this is 0x10190100. A device above 255 or a
  // stream above 15 would lose bits and share another's address.
  return (static_cast<std::uint32_t>(kPluginId) & 0xFF0000) | ((static_cast<std::uint32_t>(kDevice) << 8) & 0xFFFF) |
         (static_cast<std::uint32_t>(stream) << 28);
}

// Audio has one address per device, built on stream 0: for device 1 it is 0x190110.
std::uint32_t AudioAddress() { return VideoAddress(0) | 16; }

std::unique_ptr<camera_sim::SimulatedCamera> StartLegacyCamera(const std::string& model, std::uint16_t rtsp_port,
                                                               Clip h264_clip, std::uint16_t http_port) {
  std::string error;
  const std::filesystem::path mpeg4 = ClipFile(Clip::kMpeg4, error);
  const std::filesystem::path mjpeg = ClipFile(Clip::kJpeg, error);
  const std::filesystem::path h264 = ClipFile(h264_clip, error);
  const std::filesystem::path audio = MakeClip(ClipKind::kPcmu, error);
  // All four clips are required whatever the model, so a missing FFmpeg fails the test here, with
  // its message, before any camera starts.
  if (mpeg4.empty() || mjpeg.empty() || h264.empty() || audio.empty()) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  auto camera = camera_sim::SimulatedCamera::Start({.model = model,
                                                    .http_port = http_port,
                                                    .accounts = {{kUser, kPassword}},
                                                    .rtsp_port = rtsp_port,
                                                    .video_clip = h264.string(),
                                                    .audio_clip = audio.string(),
                                                    .mpeg4_clip = mpeg4.string(),
                                                    .mjpeg_clip = mjpeg.string(),
                                                    .first_sequence = kFirstSequence},
                                                   &error);
  // This does not end the test: the caller gets the null pointer and must check it, as Start does.
  EXPECT_TRUE(camera) << error;
  return camera;
}

// --- Host documents ---

std::string DeviceElement(std::uint16_t http_port, const std::string& children) {
  return "<Device " + DeviceAttributes(kDevice, http_port, kUser, kPassword) + ">" + children + "</Device>";
}

std::string SecondStreamContext() { return "<Context Number=\"1\"><Video><Input Number=\"0\"/></Video></Context>"; }

std::string StreamRequest(bool start) {
  // The request carries the time at which it is built, in whole seconds, so build it right before
  // handing it over.
  return CommandDocument("<Device Number=\"" + std::to_string(kDevice) + "\"><Video><Input Number=\"0\" Time=\"" +
                         std::to_string(std::time(nullptr)) + "\" Milliseconds=\"0\" Action=\"4\" Record=\"" +
                         (start ? "1" : "0") + "\"/></Video></Device>");
}

std::string OutputRequest(bool on) {
  return CommandDocument("<Device Number=\"" + std::to_string(kDevice) + "\"><Trigger><Output Number=\"0\" Time=\"" +
                         std::to_string(std::time(nullptr)) + "\" Milliseconds=\"0\" Action=\"3\" Alarm=\"" +
                         (on ? "1" : "0") + "\"/></Trigger></Device>");
}

// --- What the host received ---

std::vector<HostFrame> Frames(RunningPlugin& plugin, std::uint64_t kind, std::uint32_t address) {
  std::vector<HostFrame> frames;
  // The order of the records is kept; both judges depend on it, as they match records to the clip
  // by position.
  for (host::ReceivedRecord& received : plugin.host().Records(kind))
    if (received.record.source == address) frames.push_back({received.record, std::move(received.data)});
  return frames;
}

std::size_t FrameCount(RunningPlugin& plugin, std::uint64_t kind, std::uint32_t address) {
  const std::map<std::uint32_t, host::StreamFrames> frames = plugin.host().Frames();
  const auto found = frames.find(address);
  // An address that has received nothing yet counts as zero, so a wait may begin before the stream
  // exists.
  if (found == frames.end()) return 0;
  // Every kind other than video is counted as audio.
  return kind == kHostRecordVideo ? found->second.video : found->second.audio;
}

bool WaitForFrames(RunningPlugin& plugin, std::uint64_t kind, std::uint32_t address, std::size_t count,
                   std::chrono::milliseconds limit) {
  // The count is the total since the plug-in started, not the number of new frames;
  // AwaitNextFrames adds the present count for that.
  return plugin.host().WaitUntil([&] { return FrameCount(plugin, kind, address) >= count; }, limit);
}

std::optional<HostFrame> AwaitNextFrames(RunningPlugin& plugin, std::uint32_t address, std::size_t more,
                                         std::chrono::milliseconds limit) {
  // The present count is read once, before the wait starts: with 40 frames there and more = 5, the
  // wait ends at 45.
  if (!WaitForFrames(plugin, kHostRecordVideo, address, FrameCount(plugin, kHostRecordVideo, address) + more, limit))
    return std::nullopt;
  // Read after the wait, so the frame returned is the newest one, which may be later than the one
  // waited for.
  std::vector<HostFrame> frames = Frames(plugin, kHostRecordVideo, address);
  // With more = 0 the wait succeeds at once even without a frame, and back() needs one.
  if (frames.empty()) return std::nullopt;
  return std::move(frames.back());
}

// The position from counts event documents, as in Events(), not the lines returned; one document
// may give several lines or none.
std::vector<std::string> EventsWith(const RunningPlugin& plugin, std::string_view part, std::size_t from) {
  std::vector<std::string> found;
  const std::vector<std::string> documents = plugin.Events();
  for (std::size_t i = from; i < documents.size(); ++i)
    for (std::string& line : Leaves(documents[i]))
      if (line.find(part) != std::string::npos) found.push_back(std::move(line));
  return found;
}

std::vector<std::string> HostTrail(RunningPlugin& plugin, int stream) {
  const std::uint32_t video = VideoAddress(stream);
  // The closing bracket keeps stream 1 from matching "Context(Number=10)".
  const std::string context = "Context(Number=" + std::to_string(stream) + ")";
  std::vector<std::string> trail;
  // All kinds are read in one pass, which keeps the order between pictures and events; fetched
  // kind by kind, it would be lost which came first.
  for (const host::ReceivedRecord& received : plugin.host().Records()) {
    if (received.record.kind == kHostRecordVideo && received.record.source == video) trail.push_back("video");
    if (received.record.kind != kHostRecordEvent) continue;
    for (std::string& line : Leaves(received.data)) {
      const bool later_stream = line.starts_with("Context(Number=");
      // Stream 0 has no Context element around its events, so it takes each line that does not
      // begin with one. Other streams take only lines of their own context.
      if (stream == 0 ? !later_stream : line.starts_with(context)) trail.push_back(std::move(line));
    }
  }
  return trail;
}

std::string Context(const RunningPlugin& plugin, std::size_t from_log) {
  const std::vector<std::string> logs = plugin.Logs();
  // A position past the end is cut back to the end, since an iterator beyond it would be invalid.
  // Only the log is shortened this way; the events are listed from the first.
  const std::vector<std::string> tail(logs.begin() + static_cast<std::ptrdiff_t>(std::min(from_log, logs.size())),
                                      logs.end());
  return "\nthe plug-in logged:" + Lines(tail) + "\nthe host received the events:" + Lines(EventsWith(plugin, ""));
}

// --- Judges ---

std::string JudgeVideo(const VideoCodec& codec, const std::vector<HostFrame>& frames) {
  // Receiving nothing is a fault, otherwise the loops below would pass without having checked
  // anything.
  if (frames.empty()) return "no video record";
  std::string error;
  const std::filesystem::path clip = ClipFile(codec.clip, error);
  if (clip.empty()) return error;
  const std::vector<std::uint8_t> types = PictureTypes(codec, clip, error);
  const Bytes sent = Decoded(codec, clip, error);
  // The empty test on types comes before the remainder and so prevents a division by zero. A size
  // that does not divide evenly means FFprobe and FFmpeg disagree on the number of pictures, and
  // no picture could be cut out reliably.
  if (types.empty() || sent.empty() || sent.size() % types.size() != 0)
    return "FFmpeg decoded " + std::to_string(sent.size()) + " bytes of pictures from the clip, FFprobe typed " +
           std::to_string(types.size()) + " pictures: " + error;
  // For a 640x480 clip this is 640 * 480 * 3 / 2 = 460800 bytes.
  const std::size_t picture_bytes = sent.size() / types.size();

  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The clip is taken to repeat from its start, and record 0 must be its first picture. With a
    // clip of 25 pictures, record 27 is held against picture 2.
    if (std::string fault = RecordFault(codec, frames[i], types[i % types.size()]); !fault.empty())
      return "record " + std::to_string(i) + " " + fault;
    if (i > 0 && frames[i].record.seconds * 1000 + frames[i].record.milliseconds <
                     frames[i - 1].record.seconds * 1000 + frames[i - 1].record.milliseconds)
      return "record " + std::to_string(i) + "'s time goes back";
  }

  // The records are joined with nothing between them, so the decoder sees just what the plug-in
  // delivered; a damaged or missing part shows in the pictures or in their number.
  Bytes stream;
  for (const HostFrame& frame : frames) stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
  const std::filesystem::path received = ClipFolder() / (std::string("received.") + codec.demuxer);
  WriteFile(received, stream);
  const Bytes got = Decoded(codec, received, error);
  // One record must give exactly one picture. This also keeps the ranges compared below inside
  // got.
  if (got.size() != frames.size() * picture_bytes)
    return "FFmpeg decoded " + std::to_string(got.size() / picture_bytes) + " pictures from " +
           std::to_string(frames.size()) + " records " + error;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::size_t picture = i % types.size();
    // The comparison is exact to the byte. It can be, because both sides went through the same
    // decoder with the same output format.
    if (!std::equal(got.begin() + static_cast<std::ptrdiff_t>(i * picture_bytes),
                    got.begin() + static_cast<std::ptrdiff_t>((i + 1) * picture_bytes),
                    sent.begin() + static_cast<std::ptrdiff_t>(picture * picture_bytes)))
      return "record " + std::to_string(i) + " decodes to another picture than the clip's picture " +
             std::to_string(picture);
  }
  return "";
}

std::string JudgeAudio(const std::vector<HostFrame>& frames) {
  if (frames.empty()) return "no audio record";
  std::string error;
  const std::filesystem::path clip_file = MakeClip(ClipKind::kPcmu, error);
  if (clip_file.empty()) return error;
  const Bytes clip = ReadFile(clip_file);
  // Runs on across records and is never reset, so the records must join without a gap. With a clip
  // of 8000 bytes and records of 160, record 50 starts at byte 0 of round 1. Mu-law needs no
  // decoding here: the bytes themselves must match.
  std::size_t at = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const HostRecord& record = frames[i].record;
    const std::string which = "audio record " + std::to_string(i);
    // G.711 mu-law is the host's audio format 0.
    if (record.format != kMediaFormatBase) return which + " has the format word " + std::to_string(record.format);
    // An empty record has to be refused here, as the byte loop would have nothing to compare and
    // would let it pass.
    if (record.length != frames[i].bytes.size() || record.length == 0)
      return which + " has the length " + std::to_string(record.length);
    for (std::size_t k = 0; k < frames[i].bytes.size(); ++k, ++at) {
      if (static_cast<std::uint8_t>(frames[i].bytes[k]) != clip[at % clip.size()])
        return which + " differs from the clip at its byte " + std::to_string(k) + ", byte " +
               std::to_string(at % clip.size()) + " of the clip's " + std::to_string(clip.size()) + " (round " +
               std::to_string(at / clip.size()) + ")";
    }
  }
  return "";
}

// --- The fixture ---

void LegacyCameraTest::Start(const Setup& setup, std::optional<std::uint32_t> await_video) {
  // A failed ASSERT leaves only this method, not the test, so callers have to check for a fatal
  // failure before they use camera_ or plugin_.
  ASSERT_EQ(PrivateNetworkProblem(), "");
  camera_ = StartLegacyCamera(setup.model, setup.rtsp_port, setup.h264_clip);
  ASSERT_TRUE(camera_);
  // Parameters are set before the plug-in exists, so its first questions already get these values.
  for (const auto& [name, value] : setup.parameters)
    ASSERT_TRUE(camera_->SetParameter(name, value)) << name << "=" << value;
  plugin_ = std::make_unique<RunningPlugin>();
  ASSERT_TRUE(plugin_->started()) << plugin_->failure();
  ASSERT_TRUE(plugin_->Configure(ConfigDocument(DeviceElement(camera_->http_port(), setup.children))));
  // Without an address to wait for, the method returns once the configuration has been taken; the
  // camera may not have been contacted yet.
  if (!await_video) return;
  ASSERT_TRUE(WaitForFrames(*plugin_, kHostRecordVideo, *await_video, 1, kPatience))
      << "no video of stream " << std::hex << *await_video << std::dec << Context();
}

void LegacyCameraTest::TearDown() {
  // The pointer is null when Start failed before it created the plug-in. Stopping here closes the
  // plug-in while the camera is still there to answer.
  if (plugin_) plugin_->Stop();
}

}  // namespace corvane::test::legacy_e2e
