// What a session driver asks of a subsession besides the library's own calls: which of its kinds it is, by
// the medium name of its media section, and its registration with the transport.
#ifndef CORVANE_RTSP_SESSION_SUBSESSION_MEDIA_H_
#define CORVANE_RTSP_SESSION_SUBSESSION_MEDIA_H_

class MediaSubsession;

namespace rtsp_session {

// Exact medium names: "video"; "audio" (not the camera's back channel, "audio_sendonly"); "metadata" or
// "application". False for a subsession without a medium name.
bool IsVideoSubsession(const MediaSubsession& subsession);
bool IsAudioSubsession(const MediaSubsession& subsession);
bool IsMetadataSubsession(const MediaSubsession& subsession);

// Hands the subsession to its transport, which delivers its packets from then on. False for a subsession
// of another library.
bool Register(MediaSubsession& subsession);

}  // namespace rtsp_session

#endif  // CORVANE_RTSP_SESSION_SUBSESSION_MEDIA_H_
