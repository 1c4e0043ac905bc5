// The items of a CGI query: "a=1&b=x y&camctrl". Keys and values are percent-decoded; "+" stays "+" (the
// cameras' clients send values unescaped, so a "+" in a time zone means itself).
#ifndef CORVANE_TOOLS_CAMERA_QUERY_H_
#define CORVANE_TOOLS_CAMERA_QUERY_H_

#include <string>
#include <string_view>
#include <vector>

namespace corvane::camera_sim {

struct QueryItem {
  std::string key;
  std::string value;
  bool has_value = false;  // the item held a "="
};

// "%" and two hexadecimal digits become that byte; a "%" without them stays as it is.
std::string PercentDecode(std::string_view text);

// Items in order, split at "&"; empty items are skipped; key and value split at the first "=".
std::vector<QueryItem> SplitQuery(std::string_view query);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_QUERY_H_
