#include "camera/simulated_camera.h"

#include "camera/http_service.h"

namespace corvane::camera_sim {

SimulatedCamera::SimulatedCamera() : state_(std::make_unique<CameraState>()) {}

SimulatedCamera::~SimulatedCamera() { Stop(); }

std::unique_ptr<SimulatedCamera> SimulatedCamera::Start(const CameraOptions& options, std::string* error) {
  auto model = LoadBuiltInModel(options.model, error);
  if (!model) return nullptr;
  std::unique_ptr<SimulatedCamera> camera(new SimulatedCamera());
  CameraState& state = *camera->state_;
  state.model = std::move(*model);
  for (const ModelUser& user : state.model.users) state.accounts[user.name] = {user.name, "", user.role};
  for (const Account& account : options.accounts) state.accounts[account.user] = account;
  camera->http_ = std::make_unique<HttpService>(state);
  std::string reason;
  if (!camera->http_->Start(options.http_port, &reason)) {
    *error = "HTTP service: " + reason;
    return nullptr;
  }
  // The camera reports the port it serves on, as a real one does.
  std::lock_guard lock(state.mutex);
  if (state.model.parameters.Find("network_http_port") != nullptr) {
    state.model.parameters.Set("network_http_port", std::to_string(camera->http_->port()));
  }
  return camera;
}

void SimulatedCamera::Stop() {
  if (http_) http_->Stop();
}

std::uint16_t SimulatedCamera::http_port() const { return http_->port(); }

std::string SimulatedCamera::model_name() const {
  std::lock_guard lock(state_->mutex);
  return state_->model.name;
}

std::vector<ReceivedRequest> SimulatedCamera::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t SimulatedCamera::RequestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

bool SimulatedCamera::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->requests_changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}

void SimulatedCamera::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

void SimulatedCamera::AddFault(Fault fault) {
  std::lock_guard lock(state_->mutex);
  state_->faults.push_back(std::move(fault));
}

void SimulatedCamera::ClearFaults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

std::optional<std::string> SimulatedCamera::Parameter(std::string_view name) const {
  std::lock_guard lock(state_->mutex);
  const std::string* value = state_->model.parameters.Value(name);
  return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
}

bool SimulatedCamera::SetParameter(std::string_view name, std::string_view value) {
  if (!IsParameterName(name) || !IsParameterValue(value)) return false;
  std::lock_guard lock(state_->mutex);
  state_->model.parameters.Set(name, value);
  return true;
}

bool SimulatedCamera::RemoveParameter(std::string_view name) {
  std::lock_guard lock(state_->mutex);
  return state_->model.parameters.Remove(name);
}

PtzHead SimulatedCamera::Ptz(int channel) const {
  std::lock_guard lock(state_->mutex);
  const auto head = state_->heads.find(channel);
  return head != state_->heads.end() ? head->second : PtzHead{};
}

std::optional<bool> SimulatedCamera::Output(int port) const {
  std::lock_guard lock(state_->mutex);
  const auto output = state_->outputs.find(port);
  return output != state_->outputs.end() ? std::optional<bool>(output->second) : std::nullopt;
}

}  // namespace corvane::camera_sim
