// The frames that the H.264 and H.265 handlers assemble access units in, the pool that recycles them, and the
// cache that holds one NAL payload aside.
//
// A `KO::VideoFrame` holds one Annex-B access unit: each NAL unit appended is led by 00 00 00 01, and the whole
// never passes kMaxFrameLength. Its data area grows to exactly what the units need and is kept when the frame
// is cleared, so a frame that has carried a stream's largest picture carries the next ones without allocating.
// A `FramePool` hands frames out per frame type, oldest idle first, and takes them back after their bytes were
// copied out. Frames are shared: the pool, a handler's frame in hand and its held frame may hold one together.
//
// One pool and one cache belong to one handler; everything runs on the processing-loop thread.
#ifndef CORVANE_RTSP_MEDIA_MEDIA_FRAME_H_
#define CORVANE_RTSP_MEDIA_MEDIA_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace KO {

class IMediaFrame {
 public:
  // The frame's bytes; null before the first append.
  virtual const std::uint8_t* GetData() const = 0;
  // Appends one NAL unit with its start code; false when it was refused (see `VideoFrame`).
  virtual bool AppendNal(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t time) = 0;
  virtual std::uint32_t GetLength() const = 0;
  virtual std::uint8_t GetFrameType() const = 0;
  // Capture time in milliseconds of the unit appended last.
  virtual std::uint64_t GetTimeB() const = 0;
  virtual void SetTimeB(std::uint64_t time) = 0;
  virtual void SetPresentationTime(std::uint64_t time) = 0;
  virtual std::uint64_t GetPresentationTime() const = 0;
  // Length 0; the data area and its capacity stay.
  virtual void Clear() = 0;
  virtual ~IMediaFrame() = default;
};

class VideoFrame final : public IMediaFrame {
 public:
  static constexpr std::uint32_t kStartCodeLength = 4;
  static constexpr std::uint32_t kMaxFrameLength = 0x400000;  // 4 MiB, the video buffer's maximum

  explicit VideoFrame(std::uint8_t frame_type) noexcept : frame_type_(frame_type) {}
  VideoFrame(const VideoFrame&) = delete;
  VideoFrame& operator=(const VideoFrame&) = delete;

  const std::uint8_t* GetData() const override { return data_.get(); }
  // Takes `time` as time B first, even when the append then fails. A unit that would bring the frame past
  // kMaxFrameLength is refused and the frame keeps what it has. When the data area cannot grow, or `bytes`
  // is null, the frame is emptied (data area freed) and later appends start afresh.
  bool AppendNal(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t time) override;
  std::uint32_t GetLength() const override { return length_; }
  std::uint8_t GetFrameType() const override { return frame_type_; }
  std::uint64_t GetTimeB() const override { return time_b_; }
  void SetTimeB(std::uint64_t time) override { time_b_ = time; }
  void SetPresentationTime(std::uint64_t time) override { presentation_time_ = time; }
  std::uint64_t GetPresentationTime() const override { return presentation_time_; }
  void Clear() override { length_ = 0; }

  std::uint32_t capacity() const { return capacity_; }

 private:
  void Empty() noexcept;

  std::uint64_t presentation_time_ = 0;
  std::uint64_t time_b_ = 0;
  std::uint8_t frame_type_;
  std::uint32_t capacity_ = 0;
  std::uint32_t length_ = 0;
  std::unique_ptr<std::uint8_t[]> data_;
};

}  // namespace KO

class FramePool {
 public:
  using Frame = std::shared_ptr<KO::IMediaFrame>;
  using Allocator = std::function<Frame(std::uint8_t frame_type)>;

  explicit FramePool(Allocator allocator = DefaultAllocator) : allocator_(std::move(allocator)) {}

  // The oldest idle frame of that type, or a new one from the allocator when none is idle; cleared either
  // way. Null only when the allocator gives none.
  Frame Get(std::uint8_t frame_type);
  // Returns a frame to the back of its type's queue. The queues are not bounded: a handler has at most two
  // frames out at a time, so each queue holds what it lent.
  void Put(Frame frame);
  // A new `KO::VideoFrame` of that type.
  static Frame DefaultAllocator(std::uint8_t frame_type);

  // Idle frames of that type.
  std::size_t Idle(std::uint8_t frame_type) const;

 private:
  // A ring rather than a std::deque: a deque takes a fresh block as its elements travel through it, and the
  // frame path must not allocate once the stream runs. The ring only grows when it is full.
  class Queue {
   public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    void Push(Frame frame);
    Frame Pop();

   private:
    std::vector<Frame> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };

  std::map<std::uint8_t, Queue> queues_;
  Allocator allocator_;
};

// A copy of one payload, kept while the handler overwrites its source buffer with the frame before. The area
// grows to exactly the largest payload stored and is kept.
class RawFrameCache {
 public:
  RawFrameCache() = default;
  virtual ~RawFrameCache() = default;
  RawFrameCache(const RawFrameCache&) = delete;
  RawFrameCache& operator=(const RawFrameCache&) = delete;

  // False when the area cannot grow to `length` (it is then freed and the cache empty), or for 0 bytes into
  // a cache that has no area yet.
  bool Store(const std::uint8_t* bytes, std::uint32_t length);

  const std::uint8_t* data() const { return data_.get(); }
  std::uint32_t length() const { return length_; }
  std::uint32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t length_ = 0;
  std::uint32_t capacity_ = 0;
};

#endif  // CORVANE_RTSP_MEDIA_MEDIA_FRAME_H_
