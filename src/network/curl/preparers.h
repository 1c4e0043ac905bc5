// Preparers: what a channel calls with its easy handle before it sets the time-outs and the URL, to choose
// the request's method, body source and extra header lines.
//
// Each takes the handle and the data object by shared pointer; which class the object is, is tested at run
// time, and an object of another class (or none) leaves the handle's method and body options as they were.
// The data object must outlive the transfer: libcurl keeps pointers into it.
#ifndef CORVANE_NETWORK_CURL_PREPARERS_H_
#define CORVANE_NETWORK_CURL_PREPARERS_H_

#include <curl/curl.h>

#include <boost/shared_ptr.hpp>
#include <string>

#include "network/curl/request_data.h"

namespace ipcam {

// A header object and a body text for PreparePostFields.
struct PostFields {
  boost::shared_ptr<IHttpHeaders> headers;
  std::string body;
};

// GET; the data's header lines when it is a CCurlGetData.
void PrepareGet(CURL* easy, const boost::shared_ptr<IGetData>& data);
void PrepareGetNoData(CURL* easy);
void PrepareDelete(CURL* easy);
// An upload of the body (a CCurlPutData only).
void PreparePut(CURL* easy, const boost::shared_ptr<IPutData>& data);
// The body as POST fields, then the header object's list.
void PreparePostFields(CURL* easy, const boost::shared_ptr<PostFields>& fields);
// An upload through the post data's read function (a CCurlPostData only): sets the method, then ApplyPostData.
void PreparePost(CURL* easy, const boost::shared_ptr<IPostData>& data);
// POST through the post data's read and seek functions, its body size and its header list; leaves
// CURLOPT_CUSTOMREQUEST, CURLOPT_HTTPGET and CURLOPT_UPLOAD as they are.
void ApplyPostData(CURL* easy, const boost::shared_ptr<IPostData>& data);

}  // namespace ipcam

#endif  // CORVANE_NETWORK_CURL_PREPARERS_H_
