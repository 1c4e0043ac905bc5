#include "rtsp/session/subsession_media.h"

#include <string_view>

#include "platform/media/session/media_session.h"

namespace rtsp_session {
namespace {

constexpr std::string_view kVideoMedium = "video";
constexpr std::string_view kAudioMedium = "audio";
constexpr std::string_view kMetadataMedia[] = {"metadata", "application"};

bool HasMedium(const MediaSubsession& subsession, std::string_view medium) {
  const char* name = subsession.mediumName();
  return name != nullptr && medium == name;
}

}  // namespace

bool IsVideoSubsession(const MediaSubsession& subsession) { return HasMedium(subsession, kVideoMedium); }

bool IsAudioSubsession(const MediaSubsession& subsession) { return HasMedium(subsession, kAudioMedium); }

bool IsMetadataSubsession(const MediaSubsession& subsession) {
  for (std::string_view medium : kMetadataMedia) {
    if (HasMedium(subsession, medium)) return true;
  }
  return false;
}

bool Register(MediaSubsession& subsession) {
  auto* stream = dynamic_cast<transport::TransportMediaSubsession*>(&subsession);
  return stream != nullptr && stream->Register();
}

}  // namespace rtsp_session
