/*
 * Runs an HTTP and an RTSP service around one shared CameraState, and gives the owner the means to
 * change that state and to watch what clients ask for. Start loads the clips and the model and
 * fills the state before it starts either service. From then on the state is read and written
 * under its mutex, while stalls, closings and garbage are handed to the services themselves. The
 * three waits share the condition requests_changed, each with its own list of requests.
 */
#include "camera/simulated_camera.h"

#include <random>
#include <string>

#include "camera/http_service.h"
#include "camera/rtsp_service.h"

namespace corvane::camera_sim {
namespace {

constexpr int kMaxChannels = 64;

}  // namespace

SimulatedCamera::SimulatedCamera() : state_(std::make_unique<CameraState>()) {}

// The services must stop before the members are destroyed, since they work on the state by
// reference.
SimulatedCamera::~SimulatedCamera() { Stop(); }

std::unique_ptr<SimulatedCamera> SimulatedCamera::Start(const CameraOptions& options, std::string* error) {
  auto clips = LoadMediaClips({options.video_clip, options.audio_clip, options.mpeg4_clip, options.mjpeg_clip}, error);
  if (!clips) return nullptr;
  return Start(options, std::move(*clips), error);
}

// `error` must not be null, as a service that fails to start writes its reason there.
std::unique_ptr<SimulatedCamera> SimulatedCamera::Start(const CameraOptions& options, MediaClips clips,
                                                        std::string* error) {
  auto model = LoadBuiltInModel(options.model, error);
  if (!model) return nullptr;
  std::unique_ptr<SimulatedCamera> camera(new SimulatedCamera());
  CameraState& state = *camera->state_;
  // The model has to be in place before the services are built: the RTSP service requires it at
  // construction.
  state.model = std::move(*model);
  for (const ModelUser& user : state.model.users) state.accounts[user.name] = {user.name, "", user.role};
  // Comes after the model's users, so an account given in the options replaces a model user of the
  // same name as a whole, role included.
  for (const Account& account : options.accounts) state.accounts[account.user] = account;
  // Gets its clips first, because the RTSP service below takes them by move.
  camera->http_ = std::make_unique<HttpService>(state, clips, options.first_sequence);
  camera->rtsp_ = std::make_unique<RtspService>(
      state, std::move(clips), RtspOptions{options.rtsp_session_timeout, options.first_sequence, options.start_spread});
  std::string reason;
  if (!camera->http_->Start(options.http_port, &reason)) {
    *error = "HTTP service: " + reason;
    return nullptr;
  }
  if (!camera->rtsp_->Start(options.rtsp_address, options.rtsp_port, &reason)) {
    *error = "RTSP service: " + reason;
    // Returning destroys `camera`, whose destructor stops the HTTP service that is already
    // running.
    return nullptr;
  }
  // The camera reports the ports it serves on, as a real one does.
  std::lock_guard lock(state.mutex);
  // Done only now, when both services have started and port() can tell the port in use. The lock
  // is needed because clients may already be connected.
  for (const auto& [name, port] :
       {std::pair{"network_http_port", camera->http_->port()}, std::pair{"network_rtsp_port", camera->rtsp_->port()}}) {
    // A model that lacks the parameter is left without it.
    if (state.model.parameters.Find(name) != nullptr) state.model.parameters.Set(name, std::to_string(port));
  }
  return camera;
}

// The destructor calls this again after an explicit Stop. The checks cover a camera destroyed
// before both services were made.
void SimulatedCamera::Stop() {
  if (http_) http_->Stop();
  if (rtsp_) rtsp_->Stop();
}

std::uint16_t SimulatedCamera::http_port() const { return http_->port(); }

std::uint16_t SimulatedCamera::rtsp_port() const { return rtsp_->port(); }

std::string SimulatedCamera::model_name() const {
  std::lock_guard lock(state_->mutex);
  return state_->model.name;
}

// Returns a copy, so the caller can go through it without the lock while requests keep coming in.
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
  // The count is looked at before sleeping, so requests that have already arrived end the wait at
  // once. The lock is released during the sleep. On time-out the result is whether the count has
  // been reached by then. Requests removed by ClearRequests no longer count.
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

// Drops the VCM faults too, but ends neither a stall nor a corruption already asked for.
void SimulatedCamera::ClearFaults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
  state_->vcm_faults.clear();
}

std::optional<std::string> SimulatedCamera::Parameter(std::string_view name) const {
  std::lock_guard lock(state_->mutex);
  const std::string* value = state_->model.parameters.Value(name);
  // The value is copied under the lock, since the pointer leads into parameters that another
  // thread may change afterwards.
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
  // Uses find so that asking creates no entry; a channel without a head gives a default PtzHead.
  return head != state_->heads.end() ? head->second : PtzHead{};
}

std::optional<bool> SimulatedCamera::Output(int port) const {
  std::lock_guard lock(state_->mutex);
  const auto output = state_->outputs.find(port);
  // No value means the state has no such output, which differs from an output that is off.
  return output != state_->outputs.end() ? std::optional<bool>(output->second) : std::nullopt;
}

std::vector<ReceivedRequest> SimulatedCamera::RtspRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->rtsp_requests;
}

bool SimulatedCamera::WaitForRtspRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // The condition also wakes for other kinds of request; the predicate then sends the wait back to
  // sleep.
  return state_->requests_changed.wait_for(lock, limit, [&] { return state_->rtsp_requests.size() >= count; });
}

bool SimulatedCamera::SetMotion(int window, bool on, int channel) {
  // Channels run from 0 to 63. A number out of range changes nothing.
  if (window < 0 || window >= ChannelEvents::kMotionWindows || channel < 0 || channel >= kMaxChannels) return false;
  std::lock_guard lock(state_->mutex);
  state_->events.channels[channel].motion[static_cast<std::size_t>(window)] = on;
  return true;
}

bool SimulatedCamera::SetVideoLoss(bool on, int channel) {
  if (channel < 0 || channel >= kMaxChannels) return false;
  std::lock_guard lock(state_->mutex);
  state_->events.channels[channel].video_loss = on;
  return true;
}

bool SimulatedCamera::SetInput(int input, bool high) {
  if (input < 0 || input >= CameraEvents::kInputs) return false;
  std::lock_guard lock(state_->mutex);
  state_->events.inputs[static_cast<std::size_t>(input)] = high;
  return true;
}

void SimulatedCamera::SetPir(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->events.pir = on;
}

CameraEvents SimulatedCamera::Events() const {
  std::lock_guard lock(state_->mutex);
  return state_->events;
}

// Both counts are copied under one lock, so they belong to the same moment.
PictureCounts SimulatedCamera::Pictures() const {
  std::lock_guard lock(state_->mutex);
  return state_->pictures;
}

// Called without the state's mutex: the call waits for the service to apply it, and the service
// works on the same state.
void SimulatedCamera::StallRtsp(bool stalled) { rtsp_->SetStalled(stalled); }

void SimulatedCamera::CloseRtspConnections() { rtsp_->CloseConnections(); }

void SimulatedCamera::RestartRtsp(std::chrono::milliseconds refuse_for) { rtsp_->Restart(refuse_for); }

void SimulatedCamera::SendGarbage(std::size_t bytes) {
  // One generator for each thread, seeded at its first call, so callers on several threads need no
  // lock for it.
  static thread_local std::mt19937 random{std::random_device{}()};
  std::string garbage(bytes, '\0');
  // Drawn as int, since the standard does not allow the distribution for char types.
  for (char& byte : garbage) byte = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
  // The RTSP service gets a copy, so that the same bytes can still be moved to the HTTP streams.
  rtsp_->SendGarbage(garbage);
  http_->SendGarbageOnStreams(std::move(garbage));
}

void SimulatedCamera::StallHttpStreams(bool stalled) { http_->SetStreamsStalled(stalled); }

void SimulatedCamera::CloseHttpStreams() { http_->CloseStreams(); }

void SimulatedCamera::CorruptStreams() {
  std::lock_guard lock(state_->mutex);
  // A count and not a flag: nothing has to be reset, and a second call still shows as a change.
  ++state_->corruptions;
}

void SimulatedCamera::AddVcmFault(VcmFault fault) {
  std::lock_guard lock(state_->mutex);
  state_->vcm_faults.push_back(std::move(fault));
}

std::vector<ReceivedRequest> SimulatedCamera::VcmRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->vcm_requests;
}

bool SimulatedCamera::WaitForVcmRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->requests_changed.wait_for(lock, limit, [&] { return state_->vcm_requests.size() >= count; });
}

}  // namespace corvane::camera_sim
