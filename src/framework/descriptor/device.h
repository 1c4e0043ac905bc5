// The interface through which the manager drives one configured camera.
//
// The manager owns every device, creates it through the descriptor's CreateDevice and deletes it through
// its virtual destructor. All operations run on the processing-loop thread.
#ifndef CORVANE_FRAMEWORK_DESCRIPTOR_DEVICE_H_
#define CORVANE_FRAMEWORK_DESCRIPTOR_DEVICE_H_

#include <sys/select.h>

#include <cstdint>
#include <string>

class TiXmlElement;
class ipManager;

// Where a device's configuration came from.
class ConfigMode {
 public:
  enum Origin : std::uint32_t { kFromOwnFile = 0, kFromHost = 2 };
  std::uint32_t config_origin = kFromOwnFile;
};

class ipDevice : public ConfigMode {
 public:
  virtual ~ipDevice() = default;

  // Adds the device's sockets; returns the highest descriptor added, or -1.
  virtual int AddDescriptors(fd_set* read, fd_set* write, fd_set* except) = 0;
  // Serves the sockets that select reported; true when the device description must be sent again.
  virtual bool HandleDescriptors(fd_set* read, fd_set* write, fd_set* except) = 0;
  // The wall clock once a pass: seconds since 1970 (UTC) and milliseconds.
  virtual void Tick(std::int64_t seconds, std::uint16_t milliseconds) = 0;
  // Appends this device's Device element to the description's Devices element and returns it, or null.
  virtual TiXmlElement* WriteDevice(TiXmlElement& devices) = 0;
  // Applies a configuration Device element; true when the description changed.
  virtual bool Apply(const TiXmlElement& device, bool full, ipManager& manager) = 0;
  // Applies a command Device element.
  virtual void Command(const TiXmlElement& device) = 0;
  virtual void HandleWebServices(const TiXmlElement& device);
  virtual void WriteAnalytics(TiXmlElement& analytics);
  virtual bool ApplyAnalytics(const TiXmlElement& device, bool flag, ipManager& manager);
  virtual void HandleDeviceData(const void* data, std::uint32_t length, std::uint8_t stream);
  virtual void TimeServerChanged() = 0;
  // Called with the element that WriteDevice returned, after the description went to the host and before
  // it is saved to the plug-in's own file.
  virtual void AfterSend(TiXmlElement& device) = 0;
  virtual std::string GetAddress(std::uint8_t index) const;
  virtual std::uint8_t GetAddressIndex() const;
};

#endif  // CORVANE_FRAMEWORK_DESCRIPTOR_DEVICE_H_
