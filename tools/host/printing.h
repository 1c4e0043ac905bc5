// What corvane-host does to a document before it prints it.
#ifndef CORVANE_TOOLS_HOST_PRINTING_H_
#define CORVANE_TOOLS_HOST_PRINTING_H_

#include <string>
#include <string_view>

namespace corvane::host {

// The device description carries each camera's password, as the host protocol has it; a console is no place
// for it, so every password attribute is printed as "***".
std::string WithoutPasswords(std::string_view xml);

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_PRINTING_H_
