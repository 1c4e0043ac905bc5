#include "network/curl/preparers.h"

namespace ipcam {
namespace {

constexpr const char* kNoCustomRequest = nullptr;
constexpr curl_slist* kNoHeaders = nullptr;

}  // namespace

void PrepareGet(CURL* easy, const boost::shared_ptr<IGetData>& data) {
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kNoCustomRequest);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, kNoHeaders);
  if (const auto* get = dynamic_cast<const CCurlGetData*>(data.get()))
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, get->headers().get());
}

void PrepareGetNoData(CURL* easy) { PrepareGet(easy, nullptr); }

void PrepareDelete(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, kNoHeaders);
}

void PreparePut(CURL* easy, const boost::shared_ptr<IPutData>& data) {
  auto* put = dynamic_cast<CCurlPutData*>(data.get());
  if (put == nullptr) return;
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kNoCustomRequest);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(easy, CURLOPT_INFILESIZE, static_cast<long>(put->body().size()));
  curl_easy_setopt(easy, CURLOPT_READDATA, put);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CCurlPutData::Read);
  if (!put->headers().empty()) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, put->headers().get());
}

void PreparePostFields(CURL* easy, const boost::shared_ptr<PostFields>& fields) {
  if (!fields) return;
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, fields->body.c_str());
  if (fields->headers) fields->headers->Apply();
}

void PreparePost(CURL* easy, const boost::shared_ptr<IPostData>& data) {
  if (dynamic_cast<const CCurlPostData*>(data.get()) == nullptr) return;
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, kNoCustomRequest);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
  ApplyPostData(easy, data);
}

void ApplyPostData(CURL* easy, const boost::shared_ptr<IPostData>& data) {
  const auto* post = dynamic_cast<const CCurlPostData*>(data.get());
  if (post == nullptr) return;
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, post->read());
  curl_easy_setopt(easy, CURLOPT_READDATA, post->user_data());
  if (post->seek() != nullptr) curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, post->seek());
  if (post->content_size() != 0)
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->content_size()));
  if (!post->headers().empty()) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, post->headers().get());
}

}  // namespace ipcam
