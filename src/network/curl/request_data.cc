#include "network/curl/request_data.h"

#include <algorithm>
#include <cstring>

namespace ipcam {

void CCurlGetData::SetHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) headers_.Append(std::string(name).append(": ").append(value));
}

void CCurlPutData::SetHeaders(const std::vector<std::string>& headers) {
  if (!headers.empty()) headers_ = HeaderList(headers);
}

std::size_t CCurlPutData::Read(char* buffer, std::size_t size, std::size_t count, void* put_data) {
  auto& self = *static_cast<CCurlPutData*>(put_data);
  const std::uint64_t left = self.body_.size() - std::min<std::uint64_t>(self.read_offset_, self.body_.size());
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size * count, left));
  std::memcpy(buffer, self.body_.data() + self.read_offset_, n);
  self.read_offset_ += n;
  return n;
}

void CCurlPostData::SetHeaders(const std::vector<std::string>& headers, std::uint32_t content_size) {
  header_texts_ = headers;
  content_size_ = content_size;
  if (!headers.empty()) headers_ = HeaderList(headers);
}

void CCurlPostData::SetReadCallback(curl_read_callback read, void* user_data) {
  read_ = read;
  user_data_ = user_data;
}

void CCurlPostData::SetSeekCallback(curl_seek_callback seek, void* user_data) {
  seek_ = seek;
  user_data_ = user_data;
}

CCurlHttpHeaders::CCurlHttpHeaders(const std::vector<std::string>& headers, HandleGetter handle)
    : handle_(std::move(handle)), headers_(headers) {}

void CCurlHttpHeaders::Apply() { curl_easy_setopt(handle_(), CURLOPT_HTTPHEADER, headers_.get()); }

}  // namespace ipcam
