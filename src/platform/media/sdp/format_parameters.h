// The parameters of an a=fmtp attribute (RFC 8866 section 6.15): ";"-separated "key=value" pairs whose
// meaning the payload format defines (RFC 6184 section 8.1 for H.264, RFC 3640 section 4.1 for
// MPEG4-GENERIC, and so on).
//
//   a=fmtp:96 packetization-mode=1;profile-level-id=42001F;sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==
//
// Keys are compared without case (the payload-format RFCs say so for their MIME parameters). A value is
// everything after the first "=", so Base64 padding survives. Blank and empty pieces are skipped, a key
// without "=" has an empty value, and of a repeated key the first one counts.
#ifndef CORVANE_PLATFORM_MEDIA_SDP_FORMAT_PARAMETERS_H_
#define CORVANE_PLATFORM_MEDIA_SDP_FORMAT_PARAMETERS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/rtsp/text.h"

namespace media {

class FormatParameters {
 public:
  FormatParameters() = default;
  // The parameter text after the payload type, e.g. "packetization-mode=1;profile-level-id=42001F".
  explicit FormatParameters(std::string_view text);

  // The value of a key, or nothing when the key is absent.
  const std::string* Find(std::string_view key) const;
  // The value of a key, or empty when it is absent.
  std::string_view Get(std::string_view key) const;
  // The value as an unsigned decimal number; nothing when the key is absent or its value is no such number.
  std::optional<std::uint32_t> Number(std::string_view key) const;
  bool empty() const { return values_.empty(); }
  std::size_t size() const { return values_.size(); }

 private:
  std::map<std::string, std::string, IgnoreCaseLess> values_;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_SDP_FORMAT_PARAMETERS_H_
