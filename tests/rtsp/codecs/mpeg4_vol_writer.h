// Video object layer headers written field by field, for the tests of the MPEG-4 reader and handler.
#ifndef CORVANE_TESTS_RTSP_CODECS_MPEG4_VOL_WRITER_H_
#define CORVANE_TESTS_RTSP_CODECS_MPEG4_VOL_WRITER_H_

#include <cstdint>
#include <vector>

namespace corvane::test {

class BitWriter {
 public:
  void Put(std::uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (count_ % 8));
      ++count_;
    }
  }
  // The bits so far, the last byte filled with zeros.
  std::vector<std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  unsigned count_ = 0;
};

// The fields of video_object_layer() that the reader looks at, and the choices that move them.
struct VolFields {
  std::uint32_t type = 1;  // video_object_type_indication: simple object
  bool identifier = false;
  std::uint32_t verid = 1;
  std::uint32_t aspect_ratio = 1;
  bool control_parameters = false;
  bool vbv_parameters = false;
  std::uint32_t shape = 0;
  std::uint32_t resolution = 30;
  bool fixed_rate = true;
  std::uint32_t fixed_increment = 1;
  std::uint32_t width = 352;
  std::uint32_t height = 288;
};

// 00 00 01 20 and the header as far as the picture size, with the two flags after it.
inline std::vector<std::uint8_t> VolHeader(const VolFields& f) {
  BitWriter w;
  w.Put(0x00000120, 32);
  w.Put(0, 1);  // random_accessible_vol
  w.Put(f.type, 8);
  w.Put(f.identifier, 1);
  if (f.identifier) {
    w.Put(f.verid, 4);
    w.Put(1, 3);  // priority
  }
  w.Put(f.aspect_ratio, 4);
  if (f.aspect_ratio == 15) w.Put(0xABCD, 16);
  w.Put(f.control_parameters, 1);
  if (f.control_parameters) {
    w.Put(1, 2);  // chroma_format
    w.Put(1, 1);  // low_delay
    w.Put(f.vbv_parameters, 1);
    if (f.vbv_parameters) {
      // Bit rate halves and the first half of the buffer size, each with its marker, then the rest: 79 bits.
      for (int i = 0; i < 3; ++i) w.Put(0xFFFF, 16);
      w.Put(0x7, 3);
      w.Put(0xFFF, 12);
      w.Put(0xFFFF, 16);
    }
  }
  w.Put(f.shape, 2);
  w.Put(1, 1);
  w.Put(f.resolution, 16);
  w.Put(1, 1);
  w.Put(f.fixed_rate, 1);
  if (f.fixed_rate) {
    unsigned bits = 1;
    while (bits < 16 && (1u << bits) < f.resolution) ++bits;
    w.Put(f.fixed_increment, bits);
  }
  if (f.shape == 0) {
    w.Put(1, 1);
    w.Put(f.width, 13);
    w.Put(1, 1);
    w.Put(f.height, 13);
    w.Put(1, 1);
  }
  w.Put(0, 1);  // interlaced
  w.Put(1, 1);  // obmc_disable; the rest of the layer lies beyond what the reader reads
  return w.bytes();
}

}  // namespace corvane::test

#endif  // CORVANE_TESTS_RTSP_CODECS_MPEG4_VOL_WRITER_H_
