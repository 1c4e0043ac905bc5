/*
 * Builds RTP and RTCP packets byte by byte in network order and records what a framed source
 * delivers. UnitReader asks for a frame, copies it in the completion callback and asks again, so
 * one request is always pending; an extension callback that comes before a unit leaves its data
 * for that unit to pick up.
 */
#include "platform/media/receive/receive_test_util.h"

namespace media::test {
namespace {

// Seconds from 1900, where NTP time starts, to 1970.
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;
constexpr std::size_t kReadBufferBytes = std::size_t{4} * 1024 * 1024;

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xFFFF);
}

}  // namespace

std::vector<std::uint8_t> RtpBytes(const RtpFields& fields) {
  std::vector<std::uint8_t> out;
  // 0x80 is RTP version 2; 0x10 announces a header extension and must be set exactly when
  // extension bytes follow.
  out.push_back(static_cast<std::uint8_t>(0x80 | (fields.extension.empty() ? 0 : 0x10)));
  // The marker shares its byte with the payload type: 0x80 | 96 gives 0xe0.
  out.push_back(static_cast<std::uint8_t>((fields.marker ? 0x80 : 0) | kH264PayloadType));
  PutU16(out, fields.sequence);
  PutU32(out, fields.timestamp);
  PutU32(out, fields.ssrc);
  out.insert(out.end(), fields.extension.begin(), fields.extension.end());
  out.insert(out.end(), fields.payload.begin(), fields.payload.end());
  return out;
}

std::vector<std::uint8_t> SenderReportBytes(std::uint32_t ssrc, std::uint64_t ntp_time, std::uint32_t rtp_timestamp) {
  std::vector<std::uint8_t> out = {0x80, 200};
  // RTCP lengths count 32-bit words less one: 28 bytes are 7 words, so 6.
  PutU16(out, 6);
  PutU32(out, ssrc);
  PutU32(out, static_cast<std::uint32_t>(ntp_time >> 32));
  PutU32(out, static_cast<std::uint32_t>(ntp_time));
  PutU32(out, rtp_timestamp);
  PutU32(out, 10);    // packets sent
  PutU32(out, 1000);  // octets sent
  return out;
}

std::vector<std::uint8_t> GoodbyeBytes(std::uint32_t ssrc, const char* reason) {
  // 0x81 is version 2 with one SSRC; the length in the last byte is filled in once the size is
  // known.
  std::vector<std::uint8_t> out = {0x81, 203, 0, 0};
  PutU32(out, ssrc);
  const std::string_view text = reason;
  // The length takes one byte, so a reason may have at most 255 characters.
  out.push_back(static_cast<std::uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  while (out.size() % 4 != 0) out.push_back(0);
  // A 16-character reason makes 25 bytes, padded to 28, so this stores 6.
  out[3] = static_cast<std::uint8_t>(out.size() / 4 - 1);
  return out;
}

std::uint64_t NtpOfUnixSeconds(std::int64_t seconds) {
  // Whole seconds fill the upper 32 bits; the fraction stays zero.
  return static_cast<std::uint64_t>(seconds + kNtpToUnixSeconds) << 32;
}

UnitReader::UnitReader(FramedSource& source) : source_(source), buffer_(kReadBufferBytes) {
  // Set before the first request, so that the first unit's extension is not missed. The source
  // keeps this pointer, so the reader must stay at its address.
  source_.setExtensionDataFunc(OnExtension, this);
  Request();
}

void UnitReader::Request() {
  source_.getNextFrame(buffer_.data(), static_cast<unsigned>(buffer_.size()), AfterGetting, this, nullptr, nullptr);
}

void UnitReader::AfterGetting(void* self, unsigned size, unsigned /*truncated*/, timeval presentation_time,
                              unsigned /*duration_us*/, timeval /*second_time*/, ext::FrameFlags flags) {
  auto& reader = *static_cast<UnitReader*>(self);
  ReceivedUnit unit;
  unit.data.assign(reader.buffer_.begin(), reader.buffer_.begin() + size);
  unit.presentation_time = presentation_time;
  unit.flags = flags;
  unit.extension = std::move(reader.extension_);
  unit.extension_word = reader.extension_word_;
  // Cleared so that a unit without an extension does not inherit this one.
  reader.extension_.clear();
  reader.extension_word_ = 0;
  reader.units_.push_back(std::move(unit));
  // Comes last because the next frame may overwrite the buffer.
  reader.Request();
}

unsigned UnitReader::OnExtension(void* self, std::uint8_t* data, unsigned length, std::uint16_t word) {
  auto& reader = *static_cast<UnitReader*>(self);
  reader.extension_.assign(data, data + length);
  reader.extension_word_ = word;
  return length;
}

MediaEnvironment::MediaEnvironment()
    : scheduler(FdSetTaskScheduler::createNew()), env(BasicUsageEnvironment::createNew(*scheduler)) {}

// Runs before the members are destroyed, so the scheduler still exists while the environment is
// reclaimed.
MediaEnvironment::~MediaEnvironment() { env->reclaim(); }

void MediaEnvironment::RunDueTasks() {
  for (int pass = 0; pass < 2; ++pass) scheduler->perform(nullptr, nullptr, nullptr);
}

}  // namespace media::test
