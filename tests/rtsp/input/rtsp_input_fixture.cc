/*
 * Builds RTSP inputs for the tests and feeds them hand-made camera data. CreateInputImpl is the
 * factory linked into the test program, so an input that Make configures through
 * CInput::CreateImplementation holds a CRtspInputImpl, which Impl relies on for its cast.
 * CameraAnswer supplies the parameters for that step. After it, DeliverVideo and Extension push
 * frames and event blocks straight into the implementation without a network, and the results are
 * read from the captured host records.
 */
#include "rtsp/input/rtsp_input_fixture.h"

#include <algorithm>
#include <boost/shared_ptr.hpp>
#include <memory>

#include "camera/input/input_impl_factory.h"

namespace corvane {

// This test program's inputs stream over RTSP, as the plug-in's do.
boost::shared_ptr<IInputImpl> CreateInputImpl(InputImplKind kind, CInput& owner, ResolutionEntry* /*maxResolution*/,
                                              const std::string& /*model*/) {
  // Other kinds get an empty pointer, which Impl reports as a test failure.
  if (kind != InputImplKind::kRtsp) return {};
  return boost::shared_ptr<CRtspInputImpl>(new CRtspInputImpl(owner));
}

namespace rtsp_input_test {

CameraParams CameraAnswer() {
  return {
      {"capability_api_httpversion", "0301a"},
      {"capability_videoin_c0_resolution", "176x144,640x480,1920x1080"},
      {"capability_videoin_codec", "mjpeg,h264"},
      {"capability_videoin_c0_h264_maxframerate", "30,30,15"},
      {"videoin_cmosfreq", "60"},
      {"videoin_c0_mode", "0"},
      {"videoin_c0_s0_codectype", "h264"},
      {"videoin_c0_s0_resolution", "640x480"},
      {"network_rtsp_s0_accessname", "live1.sdp"},
      {"network_rtsp_port", "8554"},
  };
}

CameraParams CameraAnswer(std::initializer_list<std::pair<const std::string, std::string>> changes) {
  CameraParams answer = CameraAnswer();
  for (const auto& [name, value] : changes) {
    if (value.empty())
      answer.erase(name);
    else
      answer[name] = value;
  }
  return answer;
}

// Byte 0 is the record type and byte 1 the length of what follows. Within the value, flags are
// big-endian at 8 to 11, flags2 is at 12, the count of 32-bit words at 19, and the words start at
// 20. Four bytes of words give a 26-byte record with length 24 and word count 1. The length is a
// single byte, so header and words together must stay within 255.
Bytes FrameHeaderRecord(std::uint32_t flags, std::uint8_t flags2, const Bytes& words) {
  constexpr std::size_t kHeader = 20;
  Bytes record(2 + kHeader + words.size(), 0);
  record[0] = 1;
  record[1] = static_cast<std::uint8_t>(kHeader + words.size());
  std::uint8_t* value = record.data() + 2;
  for (int i = 0; i < 4; ++i) value[8 + i] = static_cast<std::uint8_t>(flags >> (24 - 8 * i));
  value[12] = flags2;
  value[19] = static_cast<std::uint8_t>(words.size() / 4);
  std::copy(words.begin(), words.end(), value + kHeader);
  return record;
}

// Records follow the 4-byte header back to back without padding; one record of 26 bytes makes a
// block of 30. Bytes 2 and 3 of the header stay zero.
Bytes EventBlock(const std::vector<Bytes>& records) {
  std::size_t size = 4;
  for (const Bytes& record : records) size += record.size();
  Bytes block(size, 0);
  block[1] = 1;  // the header-extension profile
  std::size_t at = 4;
  for (const Bytes& record : records) {
    std::copy(record.begin(), record.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    at += record.size();
  }
  return block;
}

RtspInputTest::RtspInputTest() {
  device.address_options().Parse("127.0.0.1");
  device.alarm_state().Init(1);
}

CRtspInputImpl& RtspInputTest::Make(std::uint32_t channel, std::uint32_t stream, const CameraParams& answer) {
  CInput& input = Input(channel, stream);
  bool changed = false;
  input.CreateImplementation(&device, answer, &changed, "IP8131");
  return Impl(input);
}

CRtspInputImpl& RtspInputTest::Impl(CInput& input) {
  // A fatal assertion needs a function returning void, so this one is an EXPECT.
  EXPECT_TRUE(input.impl);
  return *static_cast<CRtspInputImpl*>(input.impl.get());
}

void RtspInputTest::DeliverVideo(CRtspInputImpl& impl, const std::string& bytes, std::int64_t seconds,
                                 std::int64_t microseconds) {
  // The frame is written into the implementation's own buffer first, because OnVideoFrame is told
  // only its size and not where it lies.
  std::uint8_t* data = impl.video_buffer().Reserve(static_cast<std::uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), data);
  impl.OnVideoFrame(static_cast<std::uint32_t>(bytes.size()), 1, 7, 0,
                    timeval{static_cast<time_t>(seconds), static_cast<suseconds_t>(microseconds)});
}

std::uint32_t RtspInputTest::Extension(CRtspInputImpl& impl, const Bytes& block) {
  // Exactly the block's bytes, so that the address sanitizer sees a read past them.
  const auto copy = std::make_unique<std::uint8_t[]>(block.size());
  std::copy(block.begin(), block.end(), copy.get());
  return impl.OnExtensionData(copy.get(), static_cast<std::uint32_t>(block.size()), 0xABAC);
}

bool RtspInputTest::Logged(const std::string& text) const {
  for (const std::string& line : host.Logs())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace rtsp_input_test
}  // namespace corvane
