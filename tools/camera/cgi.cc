/*
 * Takes a request through authorization, the script table, the role check and the method check, in
 * that order, and the first that fails decides the answer. A request that passes has its query and
 * POST body joined into one item list, and the script works directly on the shared state. The
 * caller must hold the state's mutex throughout, since accounts are used by pointer.
 */
#include "camera/cgi.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "camera/basic_authorization.h"
#include "camera/cgi_scripts.h"

namespace corvane::camera_sim {
namespace {

struct Script {
  std::string_view path;
  Role role;  // the least role that may call it
  HttpAnswer (*run)(const CgiCall&);
};

// Paths match whole, so a viewer/setparam.cgi, which has no row, answers 404 even to an admin.
constexpr Script kScripts[] = {
    {"/cgi-bin/admin/getparam.cgi", Role::kAdmin, GetParam},
    {"/cgi-bin/operator/getparam.cgi", Role::kOperator, GetParam},
    {"/cgi-bin/viewer/getparam.cgi", Role::kViewer, GetParam},
    {"/cgi-bin/admin/setparam.cgi", Role::kAdmin, SetParam},
    {"/cgi-bin/operator/setparam.cgi", Role::kOperator, SetParam},
    {"/cgi-bin/camctrl.cgi", Role::kViewer, CamCtrl},
    {"/cgi-bin/viewer/camctrl.cgi", Role::kViewer, CamCtrl},
    {"/cgi-bin/recall.cgi", Role::kViewer, Recall},
    {"/cgi-bin/viewer/recall.cgi", Role::kViewer, Recall},
    {"/cgi-bin/admin/preset.cgi", Role::kAdmin, Preset},
    {"/cgi-bin/operator/preset.cgi", Role::kOperator, Preset},
    {"/cgi-bin/setdo.cgi", Role::kOperator, SetDoLevels},
    {"/cgi-bin/dido/setdo.cgi", Role::kOperator, SetDoDigits},
};

}  // namespace

const Account* AuthoriseRequest(const HttpRequest& request, const CameraState& state) {
  const std::string* value = request.Header("Authorization");
  if (value == nullptr) return nullptr;
  const auto credentials = ParseBasicAuthorization(*value);
  if (!credentials) return nullptr;
  const auto account = state.accounts.find(credentials->user);
  // An unknown user and a wrong password give the same null, hence the same 401.
  if (account == state.accounts.end() || account->second.password != credentials->password) return nullptr;
  return &account->second;
}

std::optional<int> ParseDecimal(std::string_view text) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" stops before the end and a number too large for int sets status, so both give none; "-5"
  // is accepted.
  if (text.empty() || status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

HttpAnswer HandleCgiRequest(const HttpRequest& request, CameraState& state, std::string* user) {
  user->clear();
  const Account* account = AuthoriseRequest(request, state);
  if (account == nullptr) return UnauthorizedAnswer(state.model.name);
  *user = account->user;

  const auto script = std::find_if(std::begin(kScripts), std::end(kScripts),
                                   [&](const Script& candidate) { return candidate.path == request.path(); });
  if (script == std::end(kScripts)) return ErrorAnswer(404, "no script " + std::string(request.path()));
  // Roles compare by value: an operator (1) calling an admin script (2) gets 403, while an admin
  // passes every row.
  if (account->role < script->role) {
    return ErrorAnswer(403, "user " + account->user + " is no " + RoleName(script->role));
  }
  if (request.method != "GET" && request.method != "POST") {
    HttpAnswer answer = ErrorAnswer(405, "the scripts take GET and POST");
    answer.headers.emplace_back("Allow", "GET, POST");
    return answer;
  }

  CgiCall call{SplitQuery(request.query()), state};
  if (request.method == "POST") {
    // Body items follow the query's, so with a=1 in the query and a=2 in the body setparam leaves
    // 2, whereas camctrl refuses a repeated key.
    for (QueryItem& item : SplitQuery(request.body)) call.items.push_back(std::move(item));
  }
  return script->run(call);
}

}  // namespace corvane::camera_sim
