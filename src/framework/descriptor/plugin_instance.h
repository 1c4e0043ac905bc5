// The plug-in descriptor: what the framework asks of the plug-in it serves.
//
// The framework is written against ipPluginInstance and reaches the one instance of the process through
// GetPluginInstance(), which the plug-in layer defines. Every operation that is not pure has a neutral base
// version; the framework calls it either way. Settings are read and written on the processing-loop thread
// (and in Open, before the loop starts); the constant operations may be called from any thread.
#ifndef CORVANE_FRAMEWORK_DESCRIPTOR_PLUGIN_INSTANCE_H_
#define CORVANE_FRAMEWORK_DESCRIPTOR_PLUGIN_INSTANCE_H_

#include <sys/select.h>

#include <cstdint>
#include <string>

class TiXmlElement;
class ipDevice;

class ipPluginInstance {
 public:
  virtual std::uint32_t GetPluginId() const = 0;
  virtual const char* GetModuleName() const = 0;
  virtual const char* GetManufacturer() const = 0;
  virtual const char* GetConfigFileName() const = 0;
  virtual std::uint32_t GetVersionWord1() const = 0;
  virtual std::uint32_t GetVersionWord2() const = 0;
  virtual std::uint32_t GetVersionWord4() const = 0;
  // A new device for the 1-based device number, or null; the caller owns it.
  virtual ipDevice* CreateDevice(std::uint32_t device_number, std::uint32_t slot_index) = 0;
  virtual std::uint16_t GetDefaultPort() const = 0;
  virtual const char* GetDefaultUsername() const = 0;
  virtual const char* GetDefaultPassword() const = 0;
  virtual const char* GetSupportsInitialInfo() const;
  virtual const char* GetSupportsSerialPTZ() const;
  virtual std::int32_t GetPreferredHttpOption() const;
  // select() over the given sets with a 1 s time-out; the base version first sleeps 10 ms.
  virtual int Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except);
  virtual bool SupportsAnalytics() const;
  virtual bool SupportsMetadata() const;
  virtual unsigned GetOemCount() const;
  virtual const char* GetOemDescription(unsigned index, const char* fallback) const;
  virtual const char* GetOemDefaultUsername(unsigned index, const char* fallback) const;
  virtual const char* GetOemDefaultPassword(unsigned index, const char* fallback) const;
  virtual const char* GetOemSupportsInitialInfo(unsigned index, const char* fallback) const;
  virtual bool HasSecondsPerConnect() const;
  virtual bool SupportsCertValidation() const;
  // Sockets of the descriptor's own; the highest descriptor added, or -1.
  virtual int AddDescriptors(fd_set* read, fd_set* write, fd_set* except);
  // Whether the device description must be sent again.
  virtual bool HandleDescriptors(fd_set* read, fd_set* write, fd_set* except);
  virtual void OnOpen();
  virtual void OnClose();
  virtual void OnUnload();
  virtual void OnDeviceRemoved(std::uint32_t device_number, std::uint32_t slot_index);
  // Adds HttpConfigOptions to the description's Devices element when GetPreferredHttpOption names one.
  virtual void AddHttpConfigOptions(TiXmlElement& devices) const;

  // The host's time server (IPCameraNTPAddress), empty until the host names one.
  std::string time_server;
  // The retry time of dropped connections, in seconds.
  std::int32_t seconds_per_connect = kDefaultSecondsPerConnect;

  static constexpr std::int32_t kDefaultSecondsPerConnect = 300;

 protected:
  ipPluginInstance() = default;
  ~ipPluginInstance() = default;

  // select() over the sets with a fresh time-out of 1 s, shorter when a media session's task comes due
  // sooner; its result, with errno as select left it.
  static int SelectForOneSecond(int descriptor_count, fd_set* read, fd_set* write, fd_set* except);
};

// The descriptor of this process, created on first use. Defined by the plug-in layer.
ipPluginInstance& GetPluginInstance();

#endif  // CORVANE_FRAMEWORK_DESCRIPTOR_PLUGIN_INSTANCE_H_
