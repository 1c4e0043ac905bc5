// getparam.cgi and setparam.cgi over the stored parameter set.
//
// Both answer one line per parameter, name, "=" and the value in single quotes (double quotes for a value
// that holds a single quote), each line ended by CR LF, under the name as stored: a setparam that writes
// system_timezone on a camera that stores system.timezone answers system.timezone='0'.
#include <set>

#include "camera/cgi_scripts.h"

namespace corvane::camera_sim {
namespace {

void AppendLine(std::string& body, const ParameterSet::Entry& entry) {
  const char quote = entry.value.find('\'') == std::string::npos ? '\'' : '"';
  body += entry.name;
  body += '=';
  body += quote;
  body += entry.value;
  body += quote;
  body += "\r\n";
}

}  // namespace

// No items: every parameter. Otherwise each item names a parameter (in either form) or a group, and
// names the camera does not have are left out of the answer.
HttpAnswer GetParam(const CgiCall& call) {
  const ParameterSet& parameters = call.state.model.parameters;
  std::string body;
  if (call.items.empty()) {
    for (const ParameterSet::Entry& entry : parameters.entries()) AppendLine(body, entry);
    return TextAnswer(200, std::move(body));
  }
  std::set<const ParameterSet::Entry*> listed;
  for (const QueryItem& item : call.items) {
    std::vector<const ParameterSet::Entry*> entries;
    if (const ParameterSet::Entry* entry = parameters.Find(item.key)) {
      entries.push_back(entry);
    } else {
      entries = parameters.Group(item.key);
    }
    for (const ParameterSet::Entry* entry : entries) {
      if (listed.insert(entry).second) AppendLine(body, *entry);
    }
  }
  return TextAnswer(200, std::move(body));
}

// Every item is NAME=VALUE. Names the camera does not have are ignored and left out of the answer; a value
// with a control character refuses the whole request, so nothing changes.
HttpAnswer SetParam(const CgiCall& call) {
  for (const QueryItem& item : call.items) {
    if (!item.has_value) return ErrorAnswer(400, "setparam takes NAME=VALUE items, not \"" + item.key + "\"");
    if (!IsParameterValue(item.value))
      return ErrorAnswer(400, "the value of " + item.key + " holds a control character");
  }
  ParameterSet& parameters = call.state.model.parameters;
  std::string body;
  for (const QueryItem& item : call.items) {
    ParameterSet::Entry* entry = parameters.Find(item.key);
    if (entry == nullptr) continue;
    entry->value = item.value;
    AppendLine(body, *entry);
  }
  return TextAnswer(200, std::move(body));
}

}  // namespace corvane::camera_sim
