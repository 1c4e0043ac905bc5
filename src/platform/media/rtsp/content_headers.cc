#include "platform/media/rtsp/content_headers.h"

#include "platform/media/rtsp/text.h"

namespace media {

std::string MediaTypeOf(std::string_view content_type) {
  return ToLowerAscii(TrimBlanks(content_type.substr(0, content_type.find(';'))));
}

std::vector<std::string> PublicMethods(const HeaderList& headers) {
  std::vector<std::string> methods;
  for (std::string_view value : headers.FindAll("Public")) {
    for (std::string_view method : SplitTrimmed(value, ',')) {
      if (IsToken(method)) methods.emplace_back(method);
    }
  }
  return methods;
}

}  // namespace media
