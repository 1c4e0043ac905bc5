/*
 * Sets up a manager whose factory makes camera devices, points device 1 at a loopback camera and
 * drives the manager one pass at a time until a test's condition holds. The constructor fills the
 * descriptor before a test configures anything, and the destructor takes the manager down before
 * it clears the shared fake records. The cipher at the end transforms the data of a host record in
 * place.
 */
#include "camera/device/device_fixture.h"

#include <algorithm>
#include <cstring>

namespace corvane::test {

CameraDeviceTest::CameraDeviceTest() {
  FakeInputImpls::Reset();
  Descriptor().device_factory = [](std::uint32_t number, std::uint32_t) -> ipDevice* { return new CDevice(number); };
  Descriptor().select_function = [](int count, fd_set* read, fd_set* write, fd_set* except) {
    // Made anew for each call, since select on Linux writes the remaining time back into it.
    timeval timeout{0, 20'000};
    return select(count, read, write, except, &timeout);
  };
}

CameraDeviceTest::~CameraDeviceTest() {
  manager_.reset();
  FakeInputImpls::Reset();
}

std::string CameraDeviceTest::FullAnswer() {
  return LoopbackCamera::ParamBody({
      {"system_info_modelname", "IP8362"},
      {"system_info_serialnumber", "0002D1AABBCC"},
      {"system_info_firmwareversion", "IP8362-VVTK-0100a"},
      {"capability_nvideoin", "1"},
      {"capability_nmediastream", "3"},
      {"capability_api_httpversion", "0301a"},
      {"system_timezone", "8"},
      {"system.daylight_enable", "1"},
      {"di_i0_normalstate", "low"},
      {"system.do0", "0"},
      {"video.enable.0", "1"},
  });
}

std::vector<LoopbackCamera::Answer> CameraDeviceTest::StandardAnswers(const std::string& full) {
  // Narrow entries stand before broad ones, as a getparam with a query also begins with the texts
  // of the next two.
  return {
      {"/cgi-bin/admin/getparam.cgi?", 200, ""},
      {"/cgi-bin/admin/getparam.cgi", 200, full},
      {"/cgi-bin/", 200, ""},
  };
}

void CameraDeviceTest::ConfigureCamera(const std::string& attributes, const std::string& children) {
  Configure(DevicesDocument("<Device Number=\"1\" ipAddress=\"127.0.0.1\" Port=\"" + std::to_string(camera_.port()) +
                            "\" " + attributes + ">" + children + "</Device>"));
}

CDevice& CameraDeviceTest::Camera() {
  auto* device = dynamic_cast<CDevice*>(manager_->GetDevice(1));
  if (device == nullptr) throw std::runtime_error("device 1 was not made");
  return *device;
}

bool CameraDeviceTest::PumpUntil(const std::function<bool()>& done, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    if (done()) return true;
    manager_->PollOnce();
  }
  // Looks once more, because the last pass may have been the one that met the condition.
  return done();
}

void CameraDeviceTest::Pump(int passes) {
  for (int pass = 0; pass < passes; ++pass) manager_->PollOnce();
}

std::vector<std::string> CameraDeviceTest::LogsWith(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& line : host_.Logs())
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

namespace {

std::string Scramble(std::string text) {
  // Applying it twice gives the input back, so one function both encrypts and decrypts: ab becomes
  // 8; and that becomes ab again.
  std::reverse(text.begin(), text.end());
  for (char& c : text) c = static_cast<char>(c ^ 0x5A);
  return text;
}

}  // namespace

std::int32_t ScramblingHost(HostRecord* record) {
  const std::string input(reinterpret_cast<const char*>(record->data), record->value);
  const std::string output = Scramble(input);
  // Too small a buffer leaves the record untouched and returns the size needed; 0 means success.
  if (output.size() > record->length) return static_cast<std::int32_t>(output.size());
  std::memcpy(reinterpret_cast<char*>(record->data), output.data(), output.size());
  record->value = output.size();
  return 0;
}

}  // namespace corvane::test
