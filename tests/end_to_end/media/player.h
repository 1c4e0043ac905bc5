// A small player that drives the media layer the way the plug-in's session driver does, so that the layer
// can be played against a real server:
//
//   scheduler + environment -> transport -> RTSP client -> OPTIONS -> DESCRIBE -> media session
//   -> initiate + SETUP each stream -> Register + getNextFrame each -> PLAY -> GET_PARAMETER (keep-alive)
//   -> select loop (fdset / select / perform) until every stream has what the test waits for -> TEARDOWN,
//   whose handler closes the session and the client from inside its callback.
//
// It keeps every unit that each stream hands out, and a log of each step and callback for the test's
// failure message. One play at a time; everything runs on the calling thread.
#ifndef CORVANE_TESTS_END_TO_END_MEDIA_PLAYER_H_
#define CORVANE_TESTS_END_TO_END_MEDIA_PLAYER_H_

#include <sys/time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "support/media_clips.h"

namespace corvane::test::e2e {

// How RTSP and the media travel.
enum class Carrier {
  kTcp,          // rtsp://: RTP interleaved in the RTSP connection
  kUdp,          // rtspu://: RTSP over TCP, RTP on UDP port pairs
  kHttpTunnel,   // rtsph://: RTSP and RTP in an HTTP tunnel
  kHttpsTunnel,  // rtsphs://: the same over TLS
};
const char* CarrierName(Carrier carrier);
void PrintTo(Carrier carrier, std::ostream* out);

struct ReceivedUnit {
  Bytes data;
  unsigned truncated = 0;
  timeval presentation{};
  std::uint32_t flags = 0;
  bool synchronized = false;  // the stream was synchronised by RTCP when the unit came
};

struct ReceivedStream {
  std::string medium;
  std::string codec;
  unsigned clock_rate = 0;
  std::string config;  // the format parameter "config", as the layer reads it
  std::vector<ReceivedUnit> units;
  bool closed = false;        // the source reported its end
  bool synchronized = false;  // a sender report tied its time stamps to the wall clock
};

struct PlayRequest {
  std::uint16_t port = 0;
  std::string path;  // "/mount"
  Carrier carrier = Carrier::kTcp;
  std::string user;  // empty: no credentials
  std::string password;
  std::chrono::milliseconds limit{20000};
  // The loop stands still this long right after the PLAY reply, as a host busy elsewhere would: what the
  // server sends meanwhile waits in the sockets.
  std::chrono::milliseconds stall_after_play{0};
  // The play ends as soon as this says it has all the test needs; else at the limit. It sees the streams
  // and the environment's text so far.
  std::function<bool(const struct PlayOutcome&)> enough;
  // Sees each unit as it arrives: the stream's index, the unit's size and its flags (ext::FrameFlags).
  std::function<void(std::size_t stream, unsigned size, std::uint32_t flags)> on_unit;
  // False: the streams keep no units, so that a long play costs the player nothing per unit.
  bool keep_units = true;
};

struct PlayOutcome {
  std::vector<std::string> log;  // steps, replies and callbacks, in order
  std::vector<std::string> errors;
  std::string sdp;
  std::vector<ReceivedStream> streams;
  std::vector<std::string> environment_text;  // what the layer wrote to its environment (the last lines)
  bool playing = false;                       // PLAY succeeded
  int keep_alives_answered = 0;               // GET_PARAMETER or SET_PARAMETER, the first right after PLAY
  unsigned session_timeout = 0;               // the client's, once PLAY succeeded
  bool torn_down = false;                     // TEARDOWN succeeded
  bool enough = false;                        // the test's condition was met before the limit
  int highest_descriptor = -1;                // the highest descriptor that the scheduler asked select to watch
  std::chrono::milliseconds took{0};          // from the first request to the end of TEARDOWN

  // The log and the errors as one text, for a failure message.
  std::string Describe() const;
};

PlayOutcome Play(const PlayRequest& request);

}  // namespace corvane::test::e2e

#endif  // CORVANE_TESTS_END_TO_END_MEDIA_PLAYER_H_
