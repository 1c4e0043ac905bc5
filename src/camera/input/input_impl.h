// corvane::IInputImpl: the streaming behind one video input.
//
// A CInput chooses one implementation (RTSP for cameras with the RTSP-era HTTP API, legacy otherwise), made
// through CreateInputImpl, and forwards to it the device's select pass, tick, host commands, motion state and
// configuration. Calling order: after creation SetName and Configure at once (and again after every camera
// answer); PrepareSelect and HandleSelect once each per loop pass, around select; Service once per device
// tick; RequestStream and OnMotion whenever the host or the alarm state asks; Disconnect(false) before the
// implementation is released. An implementation keeps a plain pointer to its input and must not outlive it.
//
// The interface has no virtual destructor: the input holds the implementation in a boost::shared_ptr made
// from the concrete type, whose control block deletes the whole object. Loop thread only.
#ifndef CORVANE_CAMERA_INPUT_INPUT_IMPL_H_
#define CORVANE_CAMERA_INPUT_INPUT_IMPL_H_

#include <sys/select.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "camera/cgi/camera_params.h"

class CHTTPConfigConnection;

namespace corvane {

class IInputImpl {
 public:
  // Adds the implementation's sockets (and may run its protocol steps first); the highest descriptor, or -1.
  virtual std::int32_t PrepareSelect(fd_set* read, fd_set* write, fd_set* except) = 0;
  // The socket work for the descriptors select reported.
  virtual std::int32_t HandleSelect(fd_set* read, fd_set* write, fd_set* except) = 0;
  // True while media arrives. The device sends pan/tilt/zoom only to connected inputs, and asks a connected
  // stream-0 input to Reconnect instead of restarting its own connection.
  virtual bool IsConnected() = 0;
  // Closes the media connection; with `stamp` the legacy implementation schedules a new stream.
  virtual void Disconnect(bool stamp) = 0;
  // Clears the input's restart request and starts the media connection again, reading what it needs.
  virtual void Reconnect() = 0;
  // Reads the stream's setup from the camera's answer into the input, adds setparam corrections to the
  // connection and sets *changed when the host description changes. 0 means the input could not be
  // configured: the device then re-reads the camera for this stream index.
  virtual std::int32_t Configure(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                                 const std::string& model) = 0;
  virtual void SetName(const std::string& name) = 0;
  // A reconnect after a host change that produced no camera request.
  virtual void SetReconnectTime(std::time_t now) = 0;
  // The codec ids the stream offers, "," separated.
  virtual std::string GetCapabilityList() = 0;
  // Records or refreshes a host stream request, or applies an output command.
  virtual void RequestStream(bool streamRequest, bool outputCommand, std::int32_t number, std::int32_t time,
                             std::int32_t milliseconds, std::int32_t action, bool recordOrAlarm,
                             CHTTPConfigConnection* connection) = 0;
  // The tick: expires requests, sends output and video-loss changes, performs delayed reconnects.
  virtual void Service(std::time_t now, CHTTPConfigConnection* connection) = 0;
  // The device's motion state for this input's channel.
  virtual void OnMotion(bool state, std::time_t time, std::uint16_t milliseconds) = 0;

 protected:
  IInputImpl() = default;
  ~IInputImpl() = default;
};

}  // namespace corvane

#endif  // CORVANE_CAMERA_INPUT_INPUT_IMPL_H_
