// The plug-in's codec numbering (the codec id used by the inputs, the frame header and the host's codec
// range) and the list of codecs that an RTSP camera offers, read from its codec capability text.
//
// The list belongs to its RTSP input and is used on the processing-loop thread only. Its entries come out in
// ascending id order, so the first is the input's lowest codec and the last its highest.
#ifndef CORVANE_RTSP_CODECS_ENCODING_LIST_H_
#define CORVANE_RTSP_CODECS_ENCODING_LIST_H_

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace ipcam {

enum CodecId : int {
  kCodecUnknown = -1,
  kCodecMjpeg = 0,
  kCodecMpeg4 = 4,
  kCodecH264 = 5,
  kCodecH265 = 6,
};

inline constexpr int kCodecIdCount = 7;

// The list's two tables as the RTSP input fills them: name and host code of each id 0..6.
inline constexpr std::array<const char*, kCodecIdCount> kEncodingNames = {"MJPEG", "", "", "", "MPEG4", "H264", "H265"};
inline constexpr std::array<int32_t, kCodecIdCount> kEncodingHostCodes = {0, -1, -1, -1, 1, 2, 3};

struct Encoding {
  int id;
  std::string name;
  uint8_t host_code;
};

// The codec id of one word of a capability text, compared lower-cased and untrimmed; -1 when not known.
int CodecFromName(const std::string& word);

class EncodingList {
 public:
  using NameTable = std::array<std::string, kCodecIdCount>;
  using HostCodeTable = std::array<int32_t, kCodecIdCount>;

  EncodingList(const NameTable& names, const HostCodeTable& host_codes);
  // The cursor points into this list's own map.
  EncodingList(const EncodingList&) = delete;
  EncodingList& operator=(const EncodingList&) = delete;

  // Replaces the content with the codecs named in `text`, whose words are separated by ",", "|" or "#".
  // Returns the number of entries.
  uint32_t Parse(const std::string& text);
  // The name-table entry of id 0..6; any other id gives entry 0.
  std::string NameOf(int id) const;
  // Stores a copy under its id, replacing one of the same id; a host code above 30 is ignored.
  void Add(const Encoding& encoding);
  // Walk the entries in ascending id order; past the end both give {-1, "Unknown", 0}. The walk is valid
  // only until the next Parse or Add.
  Encoding First();
  Encoding Next();
  // The ids joined by ",", e.g. "0,4,5"; "" when empty.
  std::string ToIdString();

  const std::set<int>& parsed_ids() const { return parsed_ids_; }

 private:
  using Entries = std::map<int, boost::shared_ptr<Encoding>>;

  Encoding Current() const;

  Entries::const_iterator cursor_;
  Entries entries_;
  std::set<int> parsed_ids_;
  HostCodeTable host_codes_;
  NameTable names_;
};

}  // namespace ipcam

#endif  // CORVANE_RTSP_CODECS_ENCODING_LIST_H_
