// CDevice: one configured camera.
//
// The descriptor's CreateDevice makes it with the host's device number; the manager owns it and drives it
// through ipDevice: it hands it the host's Device configuration and command elements, asks for its part of
// the device description, lets it add and serve sockets in every loop pass and gives it the wall-clock time
// once a pass.
//
// The device is its own configuration connection (its second base): the connection's host, port and
// credentials are the camera's. Every successful answer comes back through ParseCameraParameters, which
// identifies the camera, makes its video inputs (corvane::CInput, one per channel and media stream) and lets
// each input build its streaming implementation. Streaming is the inputs' business; the device passes them
// its select work and tick. The device owns its inputs; each input holds pointers to the device, its address
// options and its largest-resolution record. Loop thread only.
#ifndef CORVANE_CAMERA_DEVICE_DEVICE_H_
#define CORVANE_CAMERA_DEVICE_DEVICE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera/cgi/config_connection.h"
#include "camera/device/address_options.h"
#include "camera/device/alarm_state.h"
#include "camera/device/time_sync.h"
#include "camera/input/input_types.h"
#include "framework/descriptor/device.h"

namespace corvane {
class CInput;
struct SocketStepResult;
}  // namespace corvane

class CDevice : public ipDevice, public CHTTPConfigConnection {
 public:
  // At most five media streams for a channel.
  static constexpr std::uint32_t kMaxStreamIndex = 4;
  // At most four channels for one device; an eight-channel server is served as two devices.
  static constexpr std::uint32_t kMaxChannels = 4;
  // The camera's HTTP port when the host names none.
  static constexpr std::uint32_t kDefaultPort = 80;

  explicit CDevice(std::uint32_t number);
  // Deletes the inputs in list order, then the connection (closing its socket).
  ~CDevice() override;

  // ipDevice.
  int AddDescriptors(fd_set* read, fd_set* write, fd_set* except) override;
  bool HandleDescriptors(fd_set* read, fd_set* write, fd_set* except) override;
  void Tick(std::int64_t now, std::uint16_t milliseconds) override;
  TiXmlElement* WriteDevice(TiXmlElement& devices) override;
  bool Apply(const TiXmlElement& device, bool full, ipManager& manager) override;
  void Command(const TiXmlElement& device) override;
  void WriteAnalytics(TiXmlElement& analytics) override;
  bool ApplyAnalytics(const TiXmlElement& device, bool full, ipManager& manager) override;
  void TimeServerChanged() override;
  void AfterSend(TiXmlElement& device) override;

  // CHTTPConfigConnection: identification from a full answer, else a refresh of presets and inputs.
  void ParseCameraParameters(const CameraParams& params) override;

  // The input of that channel and stream index, made when missing; none above stream index 4.
  corvane::CInput* GetInput(std::uint32_t channel, std::uint32_t stream);
  // Re-reads the camera: a connected input of that stream index only reconnects; otherwise the connection
  // restarts with a full getparam (after its connect window) and every input loses its implementation.
  void RequestParameters(std::uint32_t stream);
  // The connection, or none while the device is disabled or the connection is idle.
  CHTTPConfigConnection* GetConfigConnection();
  bool TakeChanged();
  std::uint32_t InputCount() const;

  // "high" for a di_i*_normalstate name, "open" for a do_i*_normalstate name; `value` unchanged otherwise.
  static void DefaultDioNormalState(const std::string& name, std::string& value);

  std::uint32_t number() const { return number_; }
  bool enabled() const { return enabled_ != 0; }
  bool parameters_known() const { return parameters_known_ != 0; }
  const std::string& model_name() const { return model_name_; }
  const std::string& serial() const { return serial_; }
  const std::string& firmware() const { return firmware_; }
  const std::string& address_text() const { return address_text_; }
  std::uint32_t video_channel_count() const { return video_channel_count_; }
  bool ptz_supported() const { return ptz_supported_ != 0; }
  AddressOptions& address_options() { return address_options_; }
  AlarmState& alarm_state() { return alarm_state_; }
  ResolutionEntry& largest_resolution() { return largest_resolution_; }
  const std::vector<std::unique_ptr<corvane::CInput>>& inputs() const { return inputs_; }
  const TimeSyncState& time_sync() const { return time_sync_; }

 private:
  // Select work on the configuration connection: for each socket that select reported, its send, then its
  // receive, then its pending connect error (camera/connection/socket_service.h, shared with the legacy
  // streams). The first step that fails ends the exchange and the walk.
  int AddConnectionDescriptors(fd_set* read, fd_set* write, fd_set* except);
  void ServeConnection(fd_set* read, fd_set* write, fd_set* except);
  // Applies a step's result: a failure ends the exchange, then the status is reported. False after a failure.
  bool Settle(const corvane::SocketStepResult& result);
  // A failed exchange: ends it so that it counts once, then re-reads the camera.
  void ExchangeFailed();

  // Identification steps.
  void Identify(const CameraParams& params, const std::string& model, const std::string& serial,
                const std::string& firmware, std::uint32_t streams);
  void CountChannels(const CameraParams& params, std::uint32_t& base, std::uint32_t& made);
  void QueueTimeAndIoDefaults(const CameraParams& params, std::uint32_t base);
  void DetectPtz(const CameraParams& params, std::uint32_t base);
  void RefreshPresets(const CameraParams& params);
  void BuildImplementations(const CameraParams& params);

  // Time.
  void DetectTimeParameters(const CameraParams& params);
  std::string IdentificationTimeServer() const;

  // Device element, in the order Apply takes it. ApplyEnabled is true when the element carries Enabled.
  bool ApplyEnabled(const TiXmlElement& device, bool& re_request);
  void ApplyAddressAndCredentials(const TiXmlElement& device, bool touched);
  // The inputs' Video, Audio and Codec items, their masks, the Context elements of the other streams and
  // the digital I/O; the streams whose settings changed are disconnected, to reconnect with them.
  void ApplyInputs(const TiXmlElement& device, CHTTPConfigConnection* connection, bool full, bool& re_request);
  void ApplyContext(const TiXmlElement& context, CHTTPConfigConnection* connection, std::uint8_t& stream_change,
                    std::set<std::uint32_t>& streams, bool full);
  void ApplyPtz(const TiXmlElement& device);
  void ReadCredentials(const TiXmlElement& device);
  void DisconnectStreams(const std::set<std::uint32_t>& streams);
  void ApplyInputItems(const TiXmlElement& container, const TiXmlElement& items, CHTTPConfigConnection* request,
                       std::uint8_t& stream_change, std::set<std::uint32_t>& streams, bool full, bool& re_request);
  void WriteEncoderStatus(TiXmlElement& device);
  void WriteResolutionList(TiXmlElement& codec) const;
  void CollectResolutions(const corvane::CInput& input);
  void ResetLargestResolution();

  // Commands.
  void CommandInput(const TiXmlElement& input, std::int32_t stream, bool from_context);
  corvane::CInput* InputAt(std::int32_t position);

  std::uint32_t number_;
  std::string model_name_;
  std::string serial_;
  std::string firmware_;
  std::string address_text_;
  std::uint8_t enabled_ = 1;
  std::uint8_t parameters_known_ = 0;
  std::uint8_t changed_ = 0;
  AddressOptions address_options_;
  std::vector<std::unique_ptr<corvane::CInput>> inputs_;
  std::uint8_t ptz_supported_ = 1;
  std::uint8_t ptz_enabled_ = 1;
  std::map<std::string, ResolutionEntry> resolution_list_;
  std::set<std::int32_t> frame_rate_set_;
  std::uint32_t max_frame_rate_ = 1;
  ResolutionEntry largest_resolution_;
  std::uint32_t video_channel_count_ = 1;
  TimeSyncState time_sync_;
  AlarmState alarm_state_;
  std::string encrypted_password_;
  std::string encryption_tag_ = "CED2203";
};

#endif  // CORVANE_CAMERA_DEVICE_DEVICE_H_
