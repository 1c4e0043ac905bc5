/*
 * Turns the program's arguments into a CommandLine, or into a one-line error at the first bad one.
 * Each pass of the loop splits off an inline "=value", checks the name, takes the value from the
 * next argument if none was inline, and then stores it. Two helpers turn text into numbers and
 * FILE@ADDRESS pairs, and the usage text sits beside them.
 */
#include "host/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace corvane::host {

const char kUsage[] =
    "Usage: corvane-host [OPTION]...\n"
    "Loads the Corvane plug-in the way a recording server does, runs its Read loop on a thread of its own,\n"
    "hands it configuration and command documents, answers its password cipher requests, and prints\n"
    "its log lines, documents and events, one per line.\n"
    "\n"
    "  --library PATH        the plug-in library (default: libcorvane.so beside this program, else in\n"
    "                        the folder an install put it in)\n"
    "  --config FILE         a configuration document, sent through IOCTL; may be repeated\n"
    "  --command FILE[@ADDR] a command document, sent through Write with the address word ADDR\n"
    "                        (decimal or 0x-hexadecimal, default 0); may be repeated; a FILE whose\n"
    "                        name holds '@' needs an explicit @ADDR\n"
    "  --key FILE            the cipher key file, made with mode 0600 when missing\n"
    "                        (default: corvane-host.key in the working directory)\n"
    "  --seconds N           run N seconds, then close and unload (default: until SIGINT or SIGTERM)\n"
    "  --record DIR          record every stream into DIR, made with mode 0700 when missing and\n"
    "                        otherwise empty and writable only by you: one file per stream,\n"
    "                        device<D>-input<I>-stream<S> with .h264, .h265, .mjpeg, .m4v, or .ul for\n"
    "                        raw G.711 mu-law audio; prints the frame counts once a second\n"
    "  --help                show this text\n"
    "\n"
    "Configuration documents go first, then commands, once the Read loop runs. The plug-in keeps its own\n"
    "file, corvane.xml, in the working directory. Cameras are printed as they are identified, and events\n"
    "as they come.\n"
    "A recording ends early when a camera refuses the user name or password, or cannot be reached before\n"
    "it sent video; it fails when it ends without a video frame.\n"
    "Exit status: 0 done, 1 the plug-in, its key or the recording could not be used, 2 a bad argument,\n"
    "3 a camera could not be recorded (one line on standard error says why).\n";

namespace {

std::optional<std::uint32_t> ParseNumber(const std::string& text, int base) {
  // strtoull itself would accept a sign and turn "-1" into a huge unsigned value, so these first
  // characters are refused beforehand.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, base);
  // *end catches trailing text such as "10s", errno a value beyond unsigned long long, and the
  // last test one beyond 32 bits such as 4294967296.
  if (errno != 0 || *end != '\0' || value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<CommandFile> ParseCommandFile(const std::string& value, std::string* error) {
  const std::size_t at = value.rfind('@');
  if (at == std::string::npos) return CommandFile{value, 0};
  const std::optional<std::uint32_t> address = ParseNumber(value.substr(at + 1), 0);
  if (!address || at == 0) {
    *error = "--command " + value + ": expected FILE or FILE@ADDRESS with a 32-bit address";
    return std::nullopt;
  }
  return CommandFile{value.substr(0, at), *address};
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string* error) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> value;
    // Splits at the first '=', so "--config=a=b.xml" keeps "a=b.xml" as its value.
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if (name == "--help") {
      if (value) {
        *error = "--help takes no value";
        return std::nullopt;
      }
      // Parsing goes on, so a bad argument after --help still makes the whole call fail.
      line.help = true;
      continue;
    }
    // The last else below takes --seconds for granted, so a new option must be added here and get
    // a branch of its own there.
    if (name != "--library" && name != "--config" && name != "--command" && name != "--key" && name != "--seconds" &&
        name != "--record") {
      *error = (name.starts_with("-") ? "unknown option " : "unexpected argument ") + arguments[i] + " (see --help)";
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 == arguments.size()) {
        *error = name + " needs a value (see --help)";
        return std::nullopt;
      }
      // The next argument is consumed whatever it looks like: "--key --help" names a key file
      // "--help".
      value = arguments[++i];
    }
    // Refuses "--key=" too; an empty library or record would otherwise read as not given.
    if (value->empty()) {
      *error = name + " needs a value (see --help)";
      return std::nullopt;
    }

    // A repeated --library, --key, --record or --seconds replaces the earlier value, while
    // configurations and commands add up in order.
    if (name == "--library") {
      line.library = *value;
    } else if (name == "--config") {
      line.configs.push_back(*value);
    } else if (name == "--command") {
      std::optional<CommandFile> command = ParseCommandFile(*value, error);
      if (!command) return std::nullopt;
      line.commands.push_back(*command);
    } else if (name == "--key") {
      line.key = *value;
    } else if (name == "--record") {
      line.record = *value;
    } else {
      // 0 is a valid count here and differs from no value, which means run until a signal.
      line.seconds = ParseNumber(*value, 10);
      if (!line.seconds) {
        *error = "--seconds " + *value + ": expected a whole number of seconds";
        return std::nullopt;
      }
    }
  }
  return line;
}

}  // namespace corvane::host
