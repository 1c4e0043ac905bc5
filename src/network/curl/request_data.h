// What a preparer needs to set up a request on a channel's easy handle: extra header lines, a PUT body, a POST
// body source, and a header object that applies its list to the channel's handle.
//
// A channel makes these (IHttpChannel::CreateGetData and its companions); they are shared
// (boost::shared_ptr) between their maker and the preparer that applies them, and each owns its libcurl
// header list. Whatever a preparer hands to libcurl from one of them must outlive the transfer, so their
// owner keeps them until the transfer has ended. Loop thread only; libcurl calls the read and seek functions
// from within the request executor's Perform.
#ifndef CORVANE_NETWORK_CURL_REQUEST_DATA_H_
#define CORVANE_NETWORK_CURL_REQUEST_DATA_H_

#include <curl/curl.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "network/curl/header_list.h"

namespace ipcam {

class IGetData {
 public:
  virtual ~IGetData() = default;
  // Adds one line "name: value" per pair to the lines of earlier calls.
  virtual void SetHeaders(const std::vector<std::pair<std::string, std::string>>& headers) = 0;
};

class IPutData {
 public:
  virtual ~IPutData() = default;
  virtual void SetBody(std::string body) = 0;
  // Replaces the header lines; no texts keep the old ones.
  virtual void SetHeaders(const std::vector<std::string>& headers) = 0;
};

class IPostData {
 public:
  virtual ~IPostData() = default;
  // Replaces the header lines (no texts keep the old ones) and sets the body size (0: not given).
  virtual void SetHeaders(const std::vector<std::string>& headers, std::uint32_t content_size) = 0;
  // The two setters share one user-data pointer, which libcurl hands to the read function.
  virtual void SetReadCallback(curl_read_callback read, void* user_data) = 0;
  virtual void SetSeekCallback(curl_seek_callback seek, void* user_data) = 0;
  // Keeps what the user data points into for as long as the post data lives (its channel keeps the post data
  // as long as libcurl may read), so that its maker may go first.
  virtual void HoldUserData(boost::shared_ptr<void> owner) = 0;
};

class IHttpHeaders {
 public:
  // Sets CURLOPT_HTTPHEADER to the list on the handle the object was made for.
  virtual void Apply() = 0;
  virtual ~IHttpHeaders() = default;
};

class CCurlGetData : public IGetData {
 public:
  void SetHeaders(const std::vector<std::pair<std::string, std::string>>& headers) override;
  const HeaderList& headers() const { return headers_; }

 private:
  HeaderList headers_;
};

class CCurlPutData : public IPutData {
 public:
  void SetBody(std::string body) override { body_ = std::move(body); }
  void SetHeaders(const std::vector<std::string>& headers) override;

  // The read function that PreparePut installs, with the object as its data: the body from where the last
  // read stopped. The offset is never rewound, so one object serves one upload.
  static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* put_data);

  const std::string& body() const { return body_; }
  const HeaderList& headers() const { return headers_; }

 private:
  std::string body_;
  std::uint64_t read_offset_ = 0;
  HeaderList headers_;
};

class CCurlPostData : public IPostData {
 public:
  void SetHeaders(const std::vector<std::string>& headers, std::uint32_t content_size) override;
  void SetReadCallback(curl_read_callback read, void* user_data) override;
  void SetSeekCallback(curl_seek_callback seek, void* user_data) override;
  void HoldUserData(boost::shared_ptr<void> owner) override { user_data_owner_ = std::move(owner); }

  const std::vector<std::string>& header_texts() const { return header_texts_; }
  const HeaderList& headers() const { return headers_; }
  curl_read_callback read() const { return read_; }
  curl_seek_callback seek() const { return seek_; }
  std::uint32_t content_size() const { return content_size_; }
  void* user_data() const { return user_data_; }

 private:
  std::vector<std::string> header_texts_;
  HeaderList headers_;
  curl_read_callback read_ = nullptr;
  curl_seek_callback seek_ = nullptr;
  std::uint32_t content_size_ = 0;
  void* user_data_ = nullptr;
  boost::shared_ptr<void> user_data_owner_;
};

class CCurlHttpHeaders : public IHttpHeaders {
 public:
  using HandleGetter = boost::function<CURL*()>;

  CCurlHttpHeaders(const std::vector<std::string>& headers, HandleGetter handle);
  // Throws boost::bad_function_call without a handle getter.
  void Apply() override;
  const HeaderList& headers() const { return headers_; }

 private:
  HandleGetter handle_;
  HeaderList headers_;
};

}  // namespace ipcam

#endif  // CORVANE_NETWORK_CURL_REQUEST_DATA_H_
