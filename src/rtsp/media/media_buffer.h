// The byte area through which all RTSP media passes. A subsession's source writes each received RTP payload
// into it, the subsession's packet handler reads the payload there and writes a finished frame back into the
// same area, from where the input hands the frame to the host.
//
// A buffer only provides storage of a requested size: it keeps no fill length, and its bytes mean something
// only between one write and the next read. Growing replaces the storage without carrying the old bytes
// over. Storage is taken as anonymous pages, so the part of a large buffer that no frame has used costs no
// memory. The buffer owns its storage; it is used on the processing-loop thread only.
#ifndef CORVANE_RTSP_MEDIA_MEDIA_BUFFER_H_
#define CORVANE_RTSP_MEDIA_MEDIA_BUFFER_H_

#include <cstdint>
#include <string>

namespace KORTSP {

class IMediaBuffer {
 public:
  // Makes sure the storage can take `requested` bytes as far as the limits allow, stores through `granted`
  // how many bytes the caller may write and returns the start of the storage (null only while the storage
  // is empty after a failed growth).
  virtual uint8_t* GetBuffer(uint32_t requested, uint32_t* granted) = 0;
  // GetBuffer with the granted length dropped.
  virtual uint8_t* Reserve(uint32_t requested) = 0;
  // Start of the storage; null while empty.
  virtual uint8_t* GetData() = 0;
  virtual uint32_t GetCapacity() = 0;
  // Frees the storage; the capacity becomes 0.
  virtual void Release() = 0;
  virtual ~IMediaBuffer() = default;
};

}  // namespace KORTSP

class MediaBuffer : public KORTSP::IMediaBuffer {
 public:
  // Growth by factor: a request above the capacity asks for request x factor. Neither constructor allocates.
  MediaBuffer(std::string name, uint32_t initial, uint32_t maximum, float factor);
  // Growth by increment: a request above the capacity asks for request + increment.
  MediaBuffer(std::string name, uint32_t initial, uint32_t maximum, uint32_t increment);
  ~MediaBuffer() override;
  MediaBuffer(const MediaBuffer&) = delete;
  MediaBuffer& operator=(const MediaBuffer&) = delete;

  // Grows to the initial size when that covers the request, else to the growth target capped at the
  // maximum, and grants at most the maximum. When new storage cannot be had, the old storage stays and the
  // whole current capacity is granted.
  uint8_t* GetBuffer(uint32_t requested, uint32_t* granted) override;
  uint8_t* Reserve(uint32_t requested) override;
  uint8_t* GetData() override { return data_; }
  uint32_t GetCapacity() override { return capacity_; }
  void Release() override;

  const std::string& name() const { return name_; }
  // No request is granted more than this.
  uint32_t maximum_size() const { return maximum_size_; }

 private:
  std::string name_;
  uint32_t initial_size_;
  uint32_t maximum_size_;
  float growth_factor_;
  uint32_t growth_increment_;
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
};

#endif  // CORVANE_RTSP_MEDIA_MEDIA_BUFFER_H_
