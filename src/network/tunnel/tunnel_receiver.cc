#include "network/tunnel/tunnel_receiver.h"

#include <utility>

namespace transport {

TunnelReceiver::TunnelReceiver(media::TextHandler on_text, media::PacketHandler on_rtcp, media::PacketHandler on_rtp,
                               media::ChannelTest is_rtcp_channel)
    : on_text_(std::move(on_text)),
      on_rtcp_(std::move(on_rtcp)),
      on_rtp_(std::move(on_rtp)),
      is_rtcp_channel_(std::move(is_rtcp_channel)) {}

void TunnelReceiver::Receive(const std::uint8_t* data, std::size_t length) {
  if (length == 0) return;
  // Locals, so that a handler that deletes the receiver leaves the split with what it needs.
  const std::shared_ptr<mem::ByteAccumulator> held = held_;
  const std::weak_ptr<char> alive = alive_;
  const media::TextHandler on_text = on_text_;
  const media::PacketHandler on_rtcp = on_rtcp_;
  const media::PacketHandler on_rtp = on_rtp_;
  const media::ChannelTest is_rtcp_channel = is_rtcp_channel_;
  const media::TextHandler text = [&](const std::uint8_t* piece, std::size_t size) {
    if (!alive.expired() && on_text) on_text(piece, size);
  };
  const media::PacketHandler rtcp = [&](std::uint8_t channel, const std::uint8_t* packet, std::size_t size) {
    if (!alive.expired() && on_rtcp) on_rtcp(channel, packet, size);
  };
  const media::PacketHandler rtp = [&](std::uint8_t channel, const std::uint8_t* packet, std::size_t size) {
    if (!alive.expired() && on_rtp) on_rtp(channel, packet, size);
  };
  const media::ChannelTest is_rtcp = [&](std::uint8_t channel) {
    return !alive.expired() && is_rtcp_channel ? is_rtcp_channel(channel) : media::IsOddChannel(channel);
  };

  while (length > 0) {
    const std::size_t taken = held->Append(data, length);
    data += taken;
    length -= taken;
    const std::uint8_t* begin = held->data();
    const std::uint8_t* tail = media::RtpDeInterleave(begin, begin + held->used(), text, rtcp, rtp, is_rtcp);
    if (alive.expired()) return;
    const auto consumed = static_cast<std::size_t>(tail - begin);
    held->Consume(consumed);
    // The splitter never keeps more than one frame or one capped message, far below the bound; only when
    // memory ran out can nothing be taken nor handed on. Then the held bytes go, or, with none held, the rest
    // of the chunk.
    if (taken == 0 && consumed == 0) {
      if (held->used() == 0) return;
      held->Clear();
    }
  }
}

}  // namespace transport
