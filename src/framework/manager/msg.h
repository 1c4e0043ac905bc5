// The host message that Write and IOCTL queue for the processing loop, and the address word it carries.
#ifndef CORVANE_FRAMEWORK_MANAGER_MSG_H_
#define CORVANE_FRAMEWORK_MANAGER_MSG_H_

#include <cstdint>

#include "platform/ptypes/message.h"

// Message ids. Nothing in the plug-in posts kCommandAltMsg or kResendDescriptionMsg; the handler accepts them.
enum MsgId : int {
  kConfigurationMsg = 1,  // IOCTL: configuration XML
  kCommandMsg = 2,        // Write: command XML, or raw data for one device
  kCommandAltMsg = 3,     // handled like kCommandMsg
  kResendDescriptionMsg = 4,
};

// A HostAddressWord names a module, a device and a stream:
//   bits 0-7   stream: the video stream index, or the audio channel index plus 16
//   bits 8-15  device number 1..255 (0 = the module itself)
//   bits 16-23 module byte, bits 16-23 of the plug-in id
//   bits 28-31 context number of the stream
inline constexpr std::uint64_t kAddressModuleMask = 0xFF0000;

constexpr std::uint8_t AddressStream(std::uint64_t address) { return static_cast<std::uint8_t>(address); }
constexpr std::uint8_t AddressDevice(std::uint64_t address) { return static_cast<std::uint8_t>(address >> 8); }

// The host's data pointer and length, queued as they are. The buffer belongs to the host until the loop
// hands it back with a release record; a Msg never frees it.
class Msg : public pt::message {
 public:
  Msg(int id, const void* data, std::uint32_t length, std::uint32_t address)
      : pt::message(id, 0), data(data), length(length), address(address) {}

  const void* data;
  std::uint32_t length;
  std::uint32_t address;  // 0 for configuration
};

#endif  // CORVANE_FRAMEWORK_MANAGER_MSG_H_
