// camctrl.cgi, recall.cgi and preset.cgi: pan/tilt/zoom of the channels that have it.
//
// A channel has pan/tilt/zoom when the model lists preset slots for it and does not set
// camctrl_c<channel>_isptz to 0. Preset slots are the parameters camctrl_c<channel>_preset_i<slot>_name,
// or, on a camera of the older family, camctrl.presetname.<slot> (channel 0 only); an empty name is a free
// slot. Presets are named: addpos saves the head's position under a name, delpos frees the slot of a name,
// recall sends the head to the position saved under a name.
#include <map>

#include "camera/cgi_scripts.h"

namespace corvane::camera_sim {
namespace {

// The parameter name of each preset slot of a channel, in slot order; empty without pan/tilt/zoom.
std::vector<std::string> PresetSlots(const ParameterSet& parameters, int channel) {
  std::vector<std::string> slots;
  for (int slot = 0;; ++slot) {
    std::string name = "camctrl_c" + std::to_string(channel) + "_preset_i" + std::to_string(slot) + "_name";
    if (parameters.Find(name) == nullptr) break;
    slots.push_back(std::move(name));
  }
  if (!slots.empty() || channel != 0) return slots;
  for (int slot = 0;; ++slot) {
    std::string name = "camctrl.presetname." + std::to_string(slot);
    if (parameters.Find(name) == nullptr) break;
    slots.push_back(std::move(name));
  }
  return slots;
}

// The items of a call by key, each key at most once and from the allowed set; a fault text otherwise.
std::optional<std::map<std::string, std::string>> Arguments(const CgiCall& call,
                                                            std::initializer_list<std::string_view> allowed,
                                                            std::string* fault) {
  std::map<std::string, std::string> arguments;
  for (const QueryItem& item : call.items) {
    bool known = false;
    for (const std::string_view key : allowed) known = known || item.key == key;
    if (!known) {
      *fault = "\"" + item.key + "\" is not an argument of this script";
      return std::nullopt;
    }
    if (!item.has_value || !IsParameterValue(item.value)) {
      *fault = "\"" + item.key + "\" has no usable value";
      return std::nullopt;
    }
    if (!arguments.emplace(item.key, item.value).second) {
      *fault = "\"" + item.key + "\" is given twice";
      return std::nullopt;
    }
  }
  return arguments;
}

struct PtzCall {
  int channel = 0;
  std::vector<std::string> slots;
  PtzHead* head = nullptr;
};

// The channel the arguments name (0 when none), which must have pan/tilt/zoom.
std::optional<PtzCall> ChannelOf(const CgiCall& call, const std::map<std::string, std::string>& arguments,
                                 std::string* fault) {
  PtzCall ptz;
  if (const auto channel = arguments.find("channel"); channel != arguments.end()) {
    const auto number = ParseDecimal(channel->second);
    if (!number || *number < 0) {
      *fault = "channel \"" + channel->second + "\" is not a channel number";
      return std::nullopt;
    }
    ptz.channel = *number;
  }
  const ParameterSet& parameters = call.state.model.parameters;
  ptz.slots = PresetSlots(parameters, ptz.channel);
  const std::string* is_ptz = parameters.Value("camctrl_c" + std::to_string(ptz.channel) + "_isptz");
  if (ptz.slots.empty() || (is_ptz != nullptr && *is_ptz == "0")) {
    *fault = "channel " + std::to_string(ptz.channel) + " has no pan/tilt/zoom";
    return std::nullopt;
  }
  ptz.head = &call.state.heads[ptz.channel];
  return ptz;
}

// The slot that holds the preset of that name, or -1.
int SlotNamed(const ParameterSet& parameters, const std::vector<std::string>& slots, std::string_view name) {
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    const std::string* value = parameters.Value(slots[slot]);
    if (value != nullptr && !value->empty() && *value == name) return static_cast<int>(slot);
  }
  return -1;
}

// The integer arguments of camctrl.cgi.
std::optional<std::map<std::string, int>> Numbers(const std::map<std::string, std::string>& arguments,
                                                  std::initializer_list<std::string_view> keys, std::string* fault) {
  std::map<std::string, int> numbers;
  for (const std::string_view key : keys) {
    const auto found = arguments.find(std::string(key));
    if (found == arguments.end()) continue;
    const auto number = ParseDecimal(found->second);
    if (!number) {
      *fault = std::string(key) + " \"" + found->second + "\" is not a number";
      return std::nullopt;
    }
    numbers.emplace(key, *number);
  }
  return numbers;
}

HttpAnswer Done() { return TextAnswer(200, "OK\r\n"); }

}  // namespace

// move=up|down|left|right|home (speedpan, speedtilt), zoom=tele|wide (speedzoom) or zoom=stop,
// zooming=tele|wide (zs), the joystick vx, vy (vs); channel and camid as the camera names them.
HttpAnswer CamCtrl(const CgiCall& call) {
  std::string fault;
  const auto arguments = Arguments(
      call,
      {"channel", "camid", "move", "speedpan", "speedtilt", "zoom", "speedzoom", "zooming", "zs", "vx", "vy", "vs"},
      &fault);
  const auto ptz = arguments ? ChannelOf(call, *arguments, &fault) : std::nullopt;
  const auto numbers =
      ptz ? Numbers(*arguments, {"camid", "speedpan", "speedtilt", "speedzoom", "zs", "vx", "vy", "vs"}, &fault)
          : std::nullopt;
  if (!numbers) return ErrorAnswer(400, fault);
  const auto number = [&](const char* key, int otherwise) {
    const auto found = numbers->find(key);
    return found == numbers->end() ? otherwise : found->second;
  };
  const std::string* camera_id =
      call.state.model.parameters.Value("camctrl_c" + std::to_string(ptz->channel) + "_cameraid");
  if (arguments->count("camid") != 0 && (camera_id == nullptr || arguments->at("camid") != *camera_id)) {
    return ErrorAnswer(400, "camid " + arguments->at("camid") + " is not this channel's camera");
  }
  const bool moves = arguments->count("move") != 0;
  const bool zooms = arguments->count("zoom") != 0;
  const bool zooming = arguments->count("zooming") != 0;
  const bool joystick = arguments->count("vx") != 0 || arguments->count("vy") != 0;
  if (moves + zooms + zooming + joystick != 1) {
    return ErrorAnswer(400, "camctrl takes one of move, zoom, zooming or vx/vy");
  }

  PtzHead& head = *ptz->head;
  if (moves) {
    const std::string& move = arguments->at("move");
    if (move == "right") {
      head.pan += number("speedpan", 1);
    } else if (move == "left") {
      head.pan -= number("speedpan", 1);
    } else if (move == "up") {
      head.tilt += number("speedtilt", 1);
    } else if (move == "down") {
      head.tilt -= number("speedtilt", 1);
    } else if (move == "home") {
      head.pan = head.tilt = 0;
    } else {
      return ErrorAnswer(400, "move \"" + move + "\" is none of up, down, left, right, home");
    }
  } else if (zooms) {
    const std::string& zoom = arguments->at("zoom");
    if (zoom == "tele") {
      head.zoom += number("speedzoom", 1);
    } else if (zoom == "wide") {
      head.zoom -= number("speedzoom", 1);
    } else if (zoom == "stop") {
      head.zoom_speed = 0;
    } else {
      return ErrorAnswer(400, "zoom \"" + zoom + "\" is none of tele, wide, stop");
    }
  } else if (zooming) {
    const std::string& direction = arguments->at("zooming");
    if (direction != "tele" && direction != "wide") {
      return ErrorAnswer(400, "zooming \"" + direction + "\" is neither tele nor wide");
    }
    head.zoom_speed = direction == "tele" ? number("zs", 1) : -number("zs", 1);
  } else {
    head.pan_speed = number("vx", 0);
    head.tilt_speed = number("vy", 0);
  }
  return Done();
}

// recall=NAME (percent-encoded as any query value). A name no slot holds moves nothing and is no error.
HttpAnswer Recall(const CgiCall& call) {
  std::string fault;
  const auto arguments = Arguments(call, {"channel", "recall"}, &fault);
  const auto ptz = arguments ? ChannelOf(call, *arguments, &fault) : std::nullopt;
  if (!ptz) return ErrorAnswer(400, fault);
  if (arguments->count("recall") == 0) return ErrorAnswer(400, "recall.cgi takes recall=NAME");
  const std::string& name = arguments->at("recall");
  const int slot = SlotNamed(call.state.model.parameters, ptz->slots, name);
  if (slot < 0) return Done();
  PtzHead& head = *ptz->head;
  head.recalled = name;
  if (const auto saved = head.preset_positions.find(slot); saved != head.preset_positions.end()) {
    std::tie(head.pan, head.tilt, head.zoom) = saved->second;
  }
  head.pan_speed = head.tilt_speed = head.zoom_speed = 0;
  return Done();
}

// addpos=NAME saves the head's position in the slot of that name, or else in the first free slot (none free
// is refused). delpos=NAME frees the slot of that name; a name no slot holds is no error.
HttpAnswer Preset(const CgiCall& call) {
  std::string fault;
  const auto arguments = Arguments(call, {"channel", "addpos", "delpos"}, &fault);
  const auto ptz = arguments ? ChannelOf(call, *arguments, &fault) : std::nullopt;
  if (!ptz) return ErrorAnswer(400, fault);
  const bool add = arguments->count("addpos") != 0;
  if (add == (arguments->count("delpos") != 0)) return ErrorAnswer(400, "preset.cgi takes one of addpos, delpos");
  ParameterSet& parameters = call.state.model.parameters;
  PtzHead& head = *ptz->head;
  const std::string& name = arguments->at(add ? "addpos" : "delpos");
  int slot = SlotNamed(parameters, ptz->slots, name);
  if (!add) {
    if (slot >= 0) {
      parameters.Set(ptz->slots[static_cast<std::size_t>(slot)], "");
      head.preset_positions.erase(slot);
    }
    return Done();
  }
  if (name.empty()) return ErrorAnswer(400, "a preset needs a name");
  for (std::size_t free = 0; slot < 0 && free < ptz->slots.size(); ++free) {
    const std::string* value = parameters.Value(ptz->slots[free]);
    if (value == nullptr || value->empty()) slot = static_cast<int>(free);
  }
  if (slot < 0) return ErrorAnswer(400, "every preset slot of channel " + std::to_string(ptz->channel) + " is taken");
  parameters.Set(ptz->slots[static_cast<std::size_t>(slot)], name);
  head.preset_positions[slot] = {head.pan, head.tilt, head.zoom};
  return Done();
}

}  // namespace corvane::camera_sim
