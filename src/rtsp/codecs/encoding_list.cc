#include "rtsp/codecs/encoding_list.h"

#include <boost/make_shared.hpp>
#include <cctype>
#include <string_view>

namespace ipcam {
namespace {

struct CodecWord {
  std::string_view word;
  int id;
};

constexpr CodecWord kCodecWords[] = {
    {"h265", kCodecH265},  {"h.265", kCodecH265},  {"h_265", kCodecH265}, {"h264", kCodecH264},   {"h.264", kCodecH264},
    {"h_264", kCodecH264}, {"mjpeg", kCodecMjpeg}, {"jpeg", kCodecMjpeg}, {"mpeg4", kCodecMpeg4},
};

constexpr uint8_t kMaxHostCode = 30;

}  // namespace

int CodecFromName(const std::string& word) {
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const CodecWord& known : kCodecWords) {
    if (lower == known.word) return known.id;
  }
  return kCodecUnknown;
}

EncodingList::EncodingList(const NameTable& names, const HostCodeTable& host_codes)
    : host_codes_(host_codes), names_(names) {
  cursor_ = entries_.end();
}

uint32_t EncodingList::Parse(const std::string& text) {
  entries_.clear();
  parsed_ids_.clear();
  cursor_ = entries_.end();
  size_t start = 0;
  while (true) {
    const size_t end = text.find_first_of(",|#", start);
    const int id = CodecFromName(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    parsed_ids_.insert(id);
    if (id != kCodecUnknown) {
      Add({id, NameOf(id), static_cast<uint8_t>(host_codes_[static_cast<size_t>(id)])});
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return static_cast<uint32_t>(entries_.size());
}

std::string EncodingList::NameOf(int id) const {
  return names_[id >= 0 && id < kCodecIdCount ? static_cast<size_t>(id) : 0];
}

void EncodingList::Add(const Encoding& encoding) {
  if (encoding.host_code > kMaxHostCode) return;
  entries_[encoding.id] = boost::make_shared<Encoding>(encoding);
}

Encoding EncodingList::Current() const {
  if (cursor_ == entries_.end()) return {kCodecUnknown, "Unknown", 0};
  return *cursor_->second;
}

Encoding EncodingList::First() {
  cursor_ = entries_.begin();
  return Current();
}

Encoding EncodingList::Next() {
  if (cursor_ != entries_.end()) ++cursor_;
  return Current();
}

std::string EncodingList::ToIdString() {
  std::string ids;
  for (First(); cursor_ != entries_.end(); Next()) {
    if (!ids.empty()) ids += ',';
    ids += std::to_string(cursor_->first);
  }
  return ids;
}

}  // namespace ipcam
