// The receive path of the RTSP tunnel: the GET's body is one byte stream of RTSP messages and "$"-framed RTP
// and RTCP packets, cut by libcurl into chunks of any size. The receiver collects the chunks, splits what
// has arrived into whole pieces (media::RtpDeInterleave) and hands each to its handler, in stream order,
// within the call that completed it. Any split of the stream into chunks gives the same handler calls.
//
// Memory stays within the accumulator's bound: a chunk larger than the free room is taken in pieces, each
// split before the next is appended, so no byte of a well-formed stream is lost. A handler may delete the
// receiver (its owner closes the session from inside a reply handler): the split then stops handing
// pieces over and nothing of the receiver is touched again. One thread: the processing loop's.
#ifndef CORVANE_NETWORK_TUNNEL_TUNNEL_RECEIVER_H_
#define CORVANE_NETWORK_TUNNEL_TUNNEL_RECEIVER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "network/tunnel/byte_accumulator.h"
#include "platform/media/rtp/deinterleave.h"

namespace transport {

class TunnelReceiver {
 public:
  TunnelReceiver(media::TextHandler on_text, media::PacketHandler on_rtcp, media::PacketHandler on_rtp,
                 media::ChannelTest is_rtcp_channel);
  TunnelReceiver(const TunnelReceiver&) = delete;
  TunnelReceiver& operator=(const TunnelReceiver&) = delete;

  void Receive(const std::uint8_t* data, std::size_t length);
  // Forgets the bytes held: a new GET starts a new stream.
  void Clear() { held_->Clear(); }

  const mem::ByteAccumulator& held() const { return *held_; }

 private:
  // Shared with a running Receive, which keeps the bytes it splits even when a handler deletes the receiver.
  std::shared_ptr<mem::ByteAccumulator> held_ = std::make_shared<mem::ByteAccumulator>();
  media::TextHandler on_text_;
  media::PacketHandler on_rtcp_;
  media::PacketHandler on_rtp_;
  media::ChannelTest is_rtcp_channel_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace transport

#endif  // CORVANE_NETWORK_TUNNEL_TUNNEL_RECEIVER_H_
