// AddressOptions: a device's address and the device options written after a "#" in the host's ipAddress
// attribute, such as "cam.example#transport=udp&support=legacy".
//
// The address becomes the configuration connection's host; the options are read by name by whoever needs
// one ("support" chooses the streaming implementation, "timezone" whether the camera keeps its own zone,
// "transport" the RTSP transport). Values are returned as stored; each reader interprets its own. Each
// device owns one; its inputs hold a pointer to it. Nothing is trimmed or decoded.
#ifndef CORVANE_CAMERA_DEVICE_ADDRESS_OPTIONS_H_
#define CORVANE_CAMERA_DEVICE_ADDRESS_OPTIONS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class AddressOptions {
 public:
  AddressOptions() = default;
  explicit AddressOptions(const std::string& text) { Parse(text); }

  // Replaces the content: the address is the text before the first "#"; the rest is split into items at
  // every "&" and "#", and each item into key and value at every "=" and ":". An item of exactly two parts
  // sets that option (a later one replaces it); any other item is ignored.
  void Parse(const std::string& text);

  // The option's value as stored, or nothing when it is not set.
  std::optional<std::string> Find(std::string_view key) const;
  // The option at `index` in key order; false, with key and value untouched, past the last one.
  bool GetOption(std::uint64_t index, std::string& key, std::string& value) const;

  const std::string& address() const { return address_; }
  const std::map<std::string, std::string, std::less<>>& options() const { return options_; }

 private:
  std::map<std::string, std::string, std::less<>> options_;
  std::string address_;
};

#endif  // CORVANE_CAMERA_DEVICE_ADDRESS_OPTIONS_H_
