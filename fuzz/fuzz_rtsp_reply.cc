// RTSP replies and server requests, fed to the incremental reader in pieces whose sizes the input chooses:
// every message that one split yields, any other split must yield too. The headers of each message then go
// through the parsers that the client reads replies with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/rtsp/authenticate_header.h"
#include "platform/media/rtsp/content_headers.h"
#include "platform/media/rtsp/message_reader.h"
#include "platform/media/rtsp/range_header.h"
#include "platform/media/rtsp/rtp_info_header.h"
#include "platform/media/rtsp/server_request.h"
#include "platform/media/rtsp/session_header.h"
#include "platform/media/rtsp/transport_header.h"
#include "platform/media/transport/rtsp_reply.h"

namespace {

// The results are dropped, since the parsers only have to cope with whatever the headers hold. The
// single-value parsers run only when Find returns a header, because its pointer is dereferenced.
void ReadHeaders(const media::RtspMessage& message) {
  const media::HeaderList& headers = message.headers;
  media::ParseChallenges(headers);
  media::PublicMethods(headers);
  if (const std::string* value = headers.Find("Session")) media::ParseSessionHeader(*value);
  if (const std::string* value = headers.Find("Range")) media::ParseNptRange(*value);
  if (const std::string* value = headers.Find("Content-Type")) media::MediaTypeOf(*value);
  if (const std::string* value = headers.Find("RTP-Info")) {
    const std::vector<media::RtpInfoEntry> entries = media::ParseRtpInfoHeader(*value);
    media::FindRtpInfoEntry(entries, "rtsp://cam/s/track1", "track1", 0, 2);
  }
  media::ConfirmedTransport(message, true);
  media::ConfirmedTransport(message, false);
  media::AnswerServerRequest(message);
  media::StatusText(message);
}

// Returns one string per message, in order, so that two runs can be compared as vectors. `piece`
// must be at least 1, or the loop would never advance.
std::vector<std::string> ReadAll(std::string_view stream, std::size_t piece, bool read_headers) {
  media::MessageReader reader;
  std::vector<std::string> seen;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(stream.substr(at, piece));
    media::RtspMessage message;
    // One piece can complete several messages, so the reader is drained before the next Feed. Any
    // status not handled below leaves this loop to fetch more bytes.
    for (;;) {
      const media::MessageReader::Status status = reader.Next(message);
      if (status == media::MessageReader::Status::kMessage) {
        seen.push_back(message.method + message.reason + std::to_string(message.status_code) + message.body);
        if (read_headers) ReadHeaders(message);
        continue;
      }
      // Interleaved data ends the run without leaving an entry; an error does leave one, so a
      // split that fails differs from one that merely stops.
      if (status == media::MessageReader::Status::kInterleaved) return seen;
      if (status == media::MessageReader::Status::kError) {
        seen.push_back("error");
        return seen;
      }
      break;
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The piece size runs from 1 to 31: a first byte of 30 gives 31, and 31 gives 1 again.
  const std::size_t piece = data[0] % 31 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  // The size plus one feeds the whole stream in one piece and stays above zero for an empty
  // stream. Only this run parses headers; the other serves the comparison.
  if (ReadAll(stream, stream.size() + 1, true) != ReadAll(stream, piece, false)) __builtin_trap();
  return 0;
}
