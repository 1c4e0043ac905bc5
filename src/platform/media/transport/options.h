// Transport options: an ordered set of key=value pairs, first read from a comma-separated text
// ("IP=V4,Protocol=tcp,RBuffSize=50000") and then added to with Upsert.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_OPTIONS_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_OPTIONS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transport {

class Options {
 public:
  Options() = default;
  // Pairs without "=" are kept with an empty value; blanks around keys and values are dropped.
  explicit Options(std::string_view text);

  // Replaces the value of key, or adds the pair at the end.
  void Upsert(const std::string& key, const std::string& value);
  // True when key is present (exact match); the pair is copied to out.
  bool Find(const std::string& key, std::pair<std::string, std::string>& out) const;
  // The value of key, or fallback.
  std::string Get(const std::string& key, const std::string& fallback = "") const;

  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// "RBuffSize": the least receive buffer, in bytes, that the sockets of a session ask for (the RTSP
// connection's and each UDP stream's); 0 when absent or not a positive decimal number.
int ReceiveBufferFloor(const Options& options);

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_OPTIONS_H_
