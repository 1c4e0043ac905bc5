// The device's life, its inputs, the parameter request and the tick.
#include "camera/device/device.h"

#include "camera/input/input.h"

CDevice::CDevice(std::uint32_t number) : CHTTPConfigConnection(number), number_(number), alarm_state_(this) {
  port_ = kDefaultPort;
}

CDevice::~CDevice() {
  for (auto& input : inputs_) input.reset();
  inputs_.clear();
}

corvane::CInput* CDevice::GetInput(std::uint32_t channel, std::uint32_t stream) {
  if (stream > kMaxStreamIndex) return nullptr;
  for (const auto& input : inputs_)
    if (input->channel == channel && input->streamIndex == stream) return input.get();
  inputs_.push_back(std::make_unique<corvane::CInput>(this, channel, stream, &address_options_, &largest_resolution_,
                                                      user_, password_, model_name_));
  // An input made after the host named the camera's port streams from that port too, not from port 80.
  inputs_.back()->httpPort = port_;
  return inputs_.back().get();
}

corvane::CInput* CDevice::InputAt(std::int32_t position) {
  if (position < 0 || static_cast<std::size_t>(position) >= inputs_.size()) return nullptr;
  return inputs_[static_cast<std::size_t>(position)].get();
}

void CDevice::RequestParameters(std::uint32_t stream) {
  if (enabled_ != 0) {
    for (const auto& input : inputs_) {
      if (input->streamIndex != stream) continue;
      // A streaming input reads what it needs itself; the camera need not be read again from the start.
      if (input->IsConnected()) {
        input->Reconnect();
        return;
      }
      break;
    }
  }
  Restart();
  SendRequest(kGetParameters);
  for (const auto& input : inputs_) input->SetCredentials(user_, password_, port_);
}

void CDevice::ExchangeFailed() {
  EndFailedExchange();
  RequestParameters(0);
}

CHTTPConfigConnection* CDevice::GetConfigConnection() {
  if (enabled_ == 0 || IsIdle()) return nullptr;
  return this;
}

bool CDevice::TakeChanged() {
  const bool changed = changed_ != 0;
  changed_ = 0;
  return changed;
}

std::uint32_t CDevice::InputCount() const { return inputs_.empty() ? 1 : static_cast<std::uint32_t>(inputs_.size()); }

void CDevice::Tick(std::int64_t now, std::uint16_t /*milliseconds*/) {
  if (enabled_ == 0) return;
  const auto seconds = static_cast<std::time_t>(now);
  for (const auto& input : inputs_) input->Service(seconds, this);
  if (ptz_enabled_ == 0) return;
  for (const auto& input : inputs_)
    if (input->IsConnected()) input->ptz.Tick(this, seconds);
}
