/*
 * Runs the text commands that steer a SimulatedCamera, one line in and one reply out.
 * RunControlCommand splits off the first word and handles parameters, request faults, logs and
 * garbage itself; any other word goes to RunStreamCommand and then RunOlderStreamCommand, which
 * give no value for a command that is not theirs. Arguments are string views into the caller's
 * line, cut by SplitWord and converted by ParseNumber and OnOff. Nothing is kept here between
 * commands: all state is in the camera.
 */
#include "camera/control_commands.h"

#include <charconv>
#include <optional>
#include <vector>

namespace corvane::camera_sim {
namespace {

// The most random bytes one garbage control sends: an interleaved frame's largest size.
constexpr unsigned kMaxGarbageBytes = 65536;

// Strips "\r" as well, so a line that ended in "\r\n" works once its "\n" is gone.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Gives the first word and the trimmed remainder, both views into `text`. Blanks inside the
// remainder stay: " set  a  b c " gives "set" and "a  b c". With no word left both parts are
// empty, which callers read as "argument not given".
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  text = Trim(text);
  const std::size_t end = text.find_first_of(" \t");
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), Trim(text.substr(end))};
}

// Takes the text only if all of it is the number and fits the type: "12ms" and "" give none. A
// minus sign passes for int but not for unsigned, so callers that parse an int check the range
// themselves or leave it to the camera.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Text from a peer, made safe for one line of the reply.
std::string OneLine(std::string_view text) {
  std::string line(text);
  // A line break in a request would otherwise split the reply, and a script could take the rest
  // for a line of its own.
  for (char& c : line) {
    // Made unsigned before comparing: where char is signed, bytes from 0x80 up would be negative
    // and be replaced too. They pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return line;
}

std::string Error(std::string_view reason) { return "error: " + std::string(reason) + "\n"; }

// Reads KIND, then the argument that kind needs, then options in any order. "cut 10 path=video
// count=2" gives Fault::Cut(10) with path "video" and count 2. On failure returns none and sets
// *reason, without the "error: " that the caller adds.
std::optional<Fault> ParseFault(std::string_view text, std::string* reason) {
  auto [kind, rest] = SplitWord(text);
  Fault fault;
  // Takes the next word off `rest`, or an empty one at the end, which ParseNumber then refuses.
  // The init-capture is there because C++17 does not let a lambda capture a structured binding by
  // its name alone.
  const auto argument = [&rest = rest]() {
    const auto [word, after] = SplitWord(rest);
    rest = after;
    return word;
  };
  if (kind == "refuse") {
    const auto status = ParseNumber<int>(argument());
    // An HTTP status has three digits.
    if (!status || *status < 100 || *status > 999) {
      *reason = "refuse takes a status, 100 to 999";
      return std::nullopt;
    }
    fault = Fault::Refuse(*status);
  } else if (kind == "cut") {
    const auto bytes = ParseNumber<std::size_t>(argument());
    if (!bytes) {
      *reason = "cut takes a number of bytes";
      return std::nullopt;
    }
    fault = Fault::Cut(*bytes);
  } else if (kind == "delay") {
    const auto milliseconds = ParseNumber<unsigned>(argument());
    if (!milliseconds) {
      *reason = "delay takes a number of milliseconds";
      return std::nullopt;
    }
    fault = Fault::Delay(std::chrono::milliseconds(*milliseconds));
  } else if (kind == "stall") {
    // The kinds without an argument leave what follows to the option loop, so "stall 5" fails
    // there on "5".
    fault = Fault::Stall();
  } else if (kind == "drop") {
    fault = Fault::Drop();
  } else if (kind == "reset") {
    fault = Fault::Reset();
  } else {
    *reason = "no fault \"" + std::string(kind) + "\" (refuse, stall, cut, drop, reset, delay)";
    return std::nullopt;
  }
  // A repeated option replaces the earlier one. A path cannot contain a blank, since words end
  // there.
  while (!rest.empty()) {
    const std::string_view option = argument();
    if (option.substr(0, 5) == "path=") {
      fault.path = option.substr(5);
    } else if (const auto count = option.substr(0, 6) == "count=" ? ParseNumber<int>(option.substr(6)) : std::nullopt;
               count && *count >= 0) {
      // 0 is accepted and means until cleared, which is also the default when no count is given.
      fault.count = *count;
    } else {
      *reason = "\"" + std::string(option) + "\" is neither path=TEXT nor count=N";
      return std::nullopt;
    }
  }
  return fault;
}

// The result has three states: a caller has to test that there is a value before it uses it, as
// "off" is a value that is false.
std::optional<bool> OnOff(std::string_view word) {
  if (word == "on") return true;
  if (word == "off") return false;
  return std::nullopt;
}

// The event and RTSP-fault commands: "motion", "input", "pir", "videoloss" and "rtsp".
std::optional<std::string> RunStreamCommand(SimulatedCamera& camera, std::string_view command, std::string_view rest) {
  // Splits three words ahead for every command here; each then checks that nothing is left after
  // the last word it uses.
  const auto [first, after_first] = SplitWord(rest);
  const auto [second, after_second] = SplitWord(after_first);
  const auto [third, after_third] = SplitWord(after_second);
  if (command == "motion") {
    const auto on = OnOff(first);
    // A word left out means 0, while a word that is no number gives none and fails the command.
    const auto window = second.empty() ? std::optional<int>(0) : ParseNumber<int>(second);
    const auto channel = third.empty() ? std::optional<int>(0) : ParseNumber<int>(third);
    // The camera call stands last so that it runs only when every word has parsed. Its false
    // result, as for a window or channel it does not take, ends in the same error.
    if (!on || !window || !channel || !after_third.empty() || !camera.SetMotion(*window, *on, *channel)) {
      return Error("motion takes on or off, a window 0 to 2 and a channel");
    }
    return "ok\n";
  }
  if (command == "input") {
    const auto input = ParseNumber<int>(first);
    const auto on = OnOff(second);
    // As with motion, the range of the input number is judged by the camera, not here.
    if (!input || !on || !after_second.empty() || !camera.SetInput(*input, *on)) {
      return Error("input takes an input 0 to 7 and on or off");
    }
    return "ok\n";
  }
  if (command == "pir") {
    const auto on = OnOff(first);
    if (!on || !after_first.empty()) return Error("pir takes on or off");
    camera.SetPir(*on);
    return "ok\n";
  }
  if (command == "videoloss") {
    const auto on = OnOff(first);
    const auto channel = second.empty() ? std::optional<int>(0) : ParseNumber<int>(second);
    if (!on || !channel || !after_second.empty() || !camera.SetVideoLoss(*on, *channel)) {
      return Error("videoloss takes on or off and a channel");
    }
    return "ok\n";
  }
  if (command == "rtsp") {
    // OnOff(second) tests here only that the word is "on" or "off"; the call below takes its
    // value.
    if (first == "stall" && OnOff(second) && after_second.empty()) {
      camera.StallRtsp(*OnOff(second));
    } else if (first == "close" && after_first.empty()) {
      camera.CloseRtspConnections();
    } else if (const auto milliseconds = ParseNumber<unsigned>(second);
               first == "restart" && milliseconds && after_second.empty()) {
      camera.RestartRtsp(std::chrono::milliseconds(*milliseconds));
    } else {
      return Error("rtsp takes stall on|off, close or restart MILLISECONDS");
    }
    return "ok\n";
  }
  // No value means "not my command". A known command with bad arguments has returned an error text
  // by now, so the caller does not try it elsewhere.
  return std::nullopt;
}

// The commands of the older firmware's streams: "streams" and "vcm".
std::optional<std::string> RunOlderStreamCommand(SimulatedCamera& camera, std::string_view command,
                                                 std::string_view rest) {
  const auto [first, after_first] = SplitWord(rest);
  if (command == "streams") {
    const auto [second, after_second] = SplitWord(after_first);
    if (first == "stall" && OnOff(second) && after_second.empty()) {
      camera.StallHttpStreams(*OnOff(second));
    } else if (first == "close" && after_first.empty()) {
      camera.CloseHttpStreams();
    } else if (first == "corrupt" && after_first.empty()) {
      camera.CorruptStreams();
    } else {
      return Error("streams takes stall on|off, close or corrupt");
    }
    return "ok\n";
  }
  if (command == "vcm") {
    std::vector<std::string_view> words;  // REPLY STATUS [NAME] [without-session]
    // Collects words to the end of the line, because the optional flag is recognised by its place
    // at the end.
    for (std::string_view left = after_first; !left.empty();) {
      const auto [word, after] = SplitWord(left);
      words.push_back(word);
      left = after;
    }
    VcmFault fault;
    // Removed before the words are counted: "OPEN 431 without-session" leaves two words and no
    // NAME. Anywhere but last, the word is treated like any other.
    if (!words.empty() && words.back() == "without-session") {
      fault.without_session = true;
      words.pop_back();
    }
    const auto status = words.size() >= 2 ? ParseNumber<int>(words[1]) : std::nullopt;
    // The order matters: `status` has a value only with two words or more, so testing it first is
    // what makes words[0] exist.
    if (first != "fault" || !status || words.size() > 3 || !IsParameterName(words[0]) ||
        (words.size() == 3 && !IsParameterName(words[2]))) {
      return Error("vcm takes fault REPLY STATUS [NAME] [without-session]");
    }
    // The fields are strings, so the fault keeps its own copy and outlives the command line.
    fault.reply = words[0];
    fault.status = *status;
    if (words.size() == 3) fault.name = words[2];
    camera.AddVcmFault(std::move(fault));
    return "ok\n";
  }
  return std::nullopt;
}

}  // namespace

// CameraUsage prints this under --stdin-controls, so a new command needs its entry here too. The
// header's extern declaration gives the const array external linkage.
const char kControlCommandsHelp[] =
    "  set NAME VALUE        store a parameter (VALUE is the rest of the line)\n"
    "  get NAME              print \"value VALUE\"\n"
    "  remove NAME           remove a parameter\n"
    "  fault KIND [ARG] [path=TEXT] [count=N]\n"
    "                        KIND: refuse STATUS | stall | cut BYTES | drop | reset | delay MILLISECONDS\n"
    "  clear-faults\n"
    "  requests              print \"request STATUS METHOD TARGET\" for every request received\n"
    "  clear-requests\n"
    "  motion on|off [WINDOW] [CHANNEL]\n"
    "                        a motion window's trigger, window 0 to 2 (default 0), channel (default 0)\n"
    "  input N on|off        the level of digital input N, 0 to 7\n"
    "  pir on|off            the PIR sensor\n"
    "  videoloss on|off [CHANNEL]\n"
    "  rtsp stall on|off     keep the RTSP connections but answer and send nothing\n"
    "  rtsp close            close every RTSP connection\n"
    "  rtsp restart MILLISECONDS\n"
    "                        reset every RTSP connection and refuse new ones for that long\n"
    "  pictures              print \"pictures SENT DROPPED\": the video pictures due on RTSP sessions so far\n"
    "  streams stall on|off  keep the older firmware's HTTP streams but send nothing on them\n"
    "  streams close         close every stream of the older firmware on the HTTP port\n"
    "  streams corrupt       the next picture of every older stream names no codec in its frame header\n"
    "  vcm fault REPLY STATUS [NAME] [without-session]\n"
    "                        the next VCM reply REPLY goes out as NAME (default REPLY) with STATUS\n"
    "  garbage BYTES         every stream connection (RTSP, and the older streams) gets that many random bytes\n"
    "  vcm-requests          print \"vcm STATUS NAME\" for every VCM request received\n"
    "Every command ends with a line \"ok\" or \"error: REASON\".\n";

// Commands that take no argument match only when nothing follows them: "pictures now" falls
// through to the last error, which quotes the line.
std::string RunControlCommand(SimulatedCamera& camera, std::string_view line) {
  const auto [command, rest] = SplitWord(line);
  if (command == "set") {
    const auto [name, value] = SplitWord(rest);
    // The value may hold blanks, and is empty for "set NAME"; the camera decides whether to accept
    // it.
    if (!camera.SetParameter(name, value)) return Error("set takes NAME VALUE, a name and a one-line value");
    return "ok\n";
  }
  if (command == "get") {
    // The whole remainder is the name, not just its first word.
    const auto value = camera.Parameter(rest);
    if (!value) return Error("no parameter \"" + std::string(rest) + "\"");
    return "value " + *value + "\nok\n";
  }
  if (command == "remove") {
    if (!camera.RemoveParameter(rest)) return Error("no parameter \"" + std::string(rest) + "\"");
    return "ok\n";
  }
  if (command == "fault") {
    std::string reason;
    auto fault = ParseFault(rest, &reason);
    if (!fault) return Error(reason);
    camera.AddFault(std::move(*fault));
    return "ok\n";
  }
  if (command == "clear-faults" && rest.empty()) {
    camera.ClearFaults();
    return "ok\n";
  }
  if (command == "requests" && rest.empty()) {
    std::string reply;
    for (const ReceivedRequest& request : camera.Requests()) {
      reply += "request " + std::to_string(request.status) + " " + OneLine(request.method) + " " +
               OneLine(request.target) + "\n";
    }
    return reply + "ok\n";
  }
  if (command == "clear-requests" && rest.empty()) {
    camera.ClearRequests();
    return "ok\n";
  }
  if (command == "vcm-requests" && rest.empty()) {
    std::string reply;
    for (const ReceivedRequest& request : camera.VcmRequests()) {
      // For a VCM request the name is in `method`.
      reply += "vcm " + std::to_string(request.status) + " " + OneLine(request.method) + "\n";
    }
    return reply + "ok\n";
  }
  if (command == "pictures" && rest.empty()) {
    const PictureCounts pictures = camera.Pictures();
    return "pictures " + std::to_string(pictures.sent) + " " + std::to_string(pictures.dropped) + "\nok\n";
  }
  if (command == "garbage") {
    const auto bytes = ParseNumber<unsigned>(rest);
    if (!bytes || *bytes == 0 || *bytes > kMaxGarbageBytes) return Error("garbage takes a number of bytes, 1 to 65536");
    camera.SendGarbage(*bytes);
    return "ok\n";
  }
  // An error text is a value too, so it ends the search just as "ok" does.
  if (auto reply = RunStreamCommand(camera, command, rest)) return *reply;
  if (auto reply = RunOlderStreamCommand(camera, command, rest)) return *reply;
  return Error("no command \"" + std::string(Trim(line)) + "\"");
}

}  // namespace corvane::camera_sim
