/*
 * Masks password values by one pass over the text, without parsing it as XML.
 */
#include "host/printing.h"

namespace corvane::host {

std::string WithoutPasswords(std::string_view xml) {
  static constexpr std::string_view kAttribute = "password=\"";
  std::string shown;
  std::size_t at = 0;
  for (std::size_t found; (found = xml.find(kAttribute, at)) != std::string_view::npos;) {
    const std::size_t value = found + kAttribute.size();
    const std::size_t end = xml.find('"', value);
    if (end == std::string_view::npos) break;
    // Copies up to and including the opening quote, then the mask: password="abc" becomes
    // password="***". An empty value stays empty, which shows that none is set.
    shown.append(xml.substr(at, value - at)).append(end > value ? "***" : "");
    at = end;
  }
  shown.append(xml.substr(at));
  return shown;
}

}  // namespace corvane::host
