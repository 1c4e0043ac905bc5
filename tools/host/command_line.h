// The command line of corvane-host.
#ifndef CORVANE_TOOLS_HOST_COMMAND_LINE_H_
#define CORVANE_TOOLS_HOST_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::host {

struct CommandFile {
  std::string path;
  std::uint32_t address = 0;  // the Write record's address word
};

struct CommandLine {
  bool help = false;
  std::string library;                // empty: libcorvane.so beside the executable
  std::vector<std::string> configs;   // sent through IOCTL, in order
  std::vector<CommandFile> commands;  // sent through Write after the configurations, in order
  std::string key = "corvane-host.key";
  std::optional<std::uint32_t> seconds;  // none: run until SIGINT or SIGTERM
  std::string record;                    // the recording folder; empty: nothing is recorded
};

// Parses the arguments after the program name. On a bad argument returns nothing and sets *error to one
// line that names it.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string* error);

extern const char kUsage[];

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_COMMAND_LINE_H_
