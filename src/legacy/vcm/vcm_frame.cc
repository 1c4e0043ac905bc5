#include "legacy/vcm/vcm_frame.h"

#include "network/connection/connection.h"

namespace corvane::legacy {

bool MakeUpwardFrame(const std::string& request, std::string& frame) {
  frame.clear();
  const std::string encoded = Base64EncodeToString(request);
  if (encoded.empty() || encoded.size() + 2 > kMaxUpwardFrame) return false;
  frame.reserve(encoded.size() + 2);
  frame += static_cast<char>(encoded.size() >> 8);
  frame += static_cast<char>(encoded.size() & 0xFF);
  frame += encoded;
  return true;
}

}  // namespace corvane::legacy
