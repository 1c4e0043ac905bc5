// The packet handler of a subsession, chosen by its codec name from one table.
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/media/session/media_session.h"
#include "rtsp/handlers/audio_packet_handlers.h"
#include "rtsp/handlers/h264_packet_handler.h"
#include "rtsp/handlers/h265_packet_handler.h"
#include "rtsp/handlers/jpeg_packet_handler.h"
#include "rtsp/handlers/mpeg4_packet_handler.h"
#include "rtsp/session/dovra_rtsp_command_handler.h"

namespace {

// What the factory hands a handler: the session's buffers, and the subsession for its SDP parameters.
struct HandlerInputs {
  MediaSubsession& subsession;
  MediaBuffer& video;
  MediaBuffer& audio;
  MediaBuffer& metadata;
  MediaBuffer& user_data;
};

using MakeHandler = std::unique_ptr<MediaSessionPacketHandler> (*)(const HandlerInputs&);

// An SDP parameter set handed over as text with its length, when the SDP names it.
template <typename Handler>
void GiveParameterSets(Handler& handler, const MediaSubsession& subsession, const char* name) {
  const char* value = subsession.attrVal_str(name);
  if (value != nullptr && *value != '\0') {
    handler.SetSPropParameterSets(value, static_cast<std::uint32_t>(std::strlen(value)));
  }
}

std::unique_ptr<MediaSessionPacketHandler> MakeH265(const HandlerInputs& in) {
  auto handler = std::make_unique<ipcam::H265PacketHandler>(&in.video, &in.user_data);
  for (const char* name : {"sprop-vps", "sprop-sps", "sprop-pps"}) GiveParameterSets(*handler, in.subsession, name);
  return handler;
}

std::unique_ptr<MediaSessionPacketHandler> MakeH264(const HandlerInputs& in) {
  auto handler = std::make_unique<H264PacketHandler>(&in.video, &in.user_data);
  GiveParameterSets(*handler, in.subsession, "sprop-parameter-sets");
  return handler;
}

std::unique_ptr<MediaSessionPacketHandler> MakeMpeg4(const HandlerInputs& in) {
  auto handler = std::make_unique<Mpeg4PacketHandler>(&in.video, &in.user_data);
  if (const char* config = in.subsession.fmtp_config(); config != nullptr && *config != '\0') {
    handler->SetConfig(config, static_cast<std::uint32_t>(std::strlen(config)));
  }
  return handler;
}

std::unique_ptr<MediaSessionPacketHandler> MakeJpeg(const HandlerInputs& in) {
  return std::make_unique<JpegPacketHandler>(&in.video);
}

std::unique_ptr<MediaSessionPacketHandler> MakeL16(const HandlerInputs& in) {
  return std::make_unique<L16AudioPacketHandler>(&in.audio);
}

std::unique_ptr<MediaSessionPacketHandler> MakeG726(const HandlerInputs& in) {
  return std::make_unique<G726_32AudioPacketHandler>(&in.audio);
}

std::unique_ptr<MediaSessionPacketHandler> MakePcmu(const HandlerInputs& in) {
  return std::make_unique<PcmMuLawAudioPacketHandler>(&in.audio, false);
}

std::unique_ptr<MediaSessionPacketHandler> MakePcma(const HandlerInputs& in) {
  return std::make_unique<PcmMuLawAudioPacketHandler>(&in.audio, true);
}

std::unique_ptr<MediaSessionPacketHandler> MakeAac(const HandlerInputs& in) {
  return std::make_unique<AACAudioPacketHandler>(&in.audio);
}

std::unique_ptr<MediaSessionPacketHandler> MakeMetadata(const HandlerInputs& in) {
  return std::make_unique<MetadataPacketHandler>(&in.metadata);
}

struct CodecRow {
  std::string_view name;  // as the SDP names it, upper case
  MakeHandler make;       // null: the codec is known but has no handler
};

// The video names, then the audio names, then the metadata names.
constexpr CodecRow kCodecs[] = {
    {"H263", nullptr},           {"H264", &MakeH264},         {"H265", &MakeH265},
    {"MP4V-ES", &MakeMpeg4},     {"JPEG", &MakeJpeg},         {"G726-32", &MakeG726},
    {"L16", &MakeL16},           {"PCMU", &MakePcmu},         {"PCMA", &MakePcma},
    {"MPEG4-GENERIC", &MakeAac}, {"METADATA", &MakeMetadata}, {"VND.ONVIF.METADATA", &MakeMetadata},
};

}  // namespace

std::unique_ptr<MediaSessionPacketHandler> DovraRtspCommandHandler::CreatePacketHandler(MediaSubsession& subsession) {
  const char* codec = subsession.codecName();
  if (codec == nullptr) return nullptr;
  for (const CodecRow& row : kCodecs) {
    if (row.name != codec) continue;
    if (row.make == nullptr) return nullptr;
    return row.make({subsession, video_buffer_, audio_buffer_, metadata_buffer_, user_data_buffer_});
  }
  return nullptr;
}
