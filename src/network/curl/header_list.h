// A libcurl string list (curl_slist) with one owner, who frees it.
//
// The lists that a request's options point at (CURLOPT_HTTPHEADER, CURLOPT_HTTP200ALIASES) must outlive every
// transfer that uses them; their owner keeps one of these for as long. A text that libcurl cannot append is
// left out; nothing is reported.
#ifndef CORVANE_NETWORK_CURL_HEADER_LIST_H_
#define CORVANE_NETWORK_CURL_HEADER_LIST_H_

#include <curl/curl.h>

#include <string>
#include <vector>

namespace ipcam {

class HeaderList {
 public:
  HeaderList() = default;
  explicit HeaderList(const std::vector<std::string>& texts);
  ~HeaderList();
  HeaderList(HeaderList&& other) noexcept;
  HeaderList& operator=(HeaderList&& other) noexcept;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  void Append(const std::string& text);
  // The list to hand to libcurl; null when empty.
  curl_slist* get() const { return list_; }
  bool empty() const { return list_ == nullptr; }
  // The texts in order.
  std::vector<std::string> Texts() const;

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace ipcam

#endif  // CORVANE_NETWORK_CURL_HEADER_LIST_H_
