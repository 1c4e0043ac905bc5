// The request data objects and the preparers: the header lists they build, the PUT body reader, and what
// each preparer makes of a request on the wire.
#include "network/curl/request_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "network/curl/channel_calls.h"
#include "network/curl/curl_test_bed.h"
#include "network/curl/http_channel.h"
#include "network/curl/loopback_peer.h"
#include "network/curl/preparers.h"

namespace ipcam {
namespace {

using corvane::test::ChannelCalls;
using corvane::test::CurlTestBed;
using corvane::test::LoopbackPeer;
using corvane::test::PeerConnection;
using Texts = std::vector<std::string>;

// GET data appends with each call, so X-Later follows the two earlier lines. An empty value still
// gives a line, ending in a colon and a space.
TEST(RequestDataTest, HeaderListsAddUpOrAreReplacedAsEachClassSays) {
  CCurlGetData get;
  get.SetHeaders({{"Accept", "text/plain"}, {"X-Empty", ""}});
  get.SetHeaders({{"X-Later", "1"}});
  EXPECT_EQ(get.headers().Texts(), (Texts{"Accept: text/plain", "X-Empty: ", "X-Later: 1"}));

  // PUT data replaces its list instead: C: 3 displaces A and B. The empty list that follows
  // changes nothing, so it cannot serve to clear the headers.
  CCurlPutData put;
  put.SetHeaders({"A: 1", "B: 2"});
  put.SetHeaders({"C: 3"});
  put.SetHeaders({});
  EXPECT_EQ(put.headers().Texts(), Texts{"C: 3"});

  // For POST data the empty list leaves the built list at A: 1, yet header_texts() comes back
  // empty and the size becomes 100, so the two views of the headers can differ.
  CCurlPostData post;
  post.SetHeaders({"A: 1"}, 0);
  post.SetHeaders({}, 100);
  EXPECT_EQ(post.headers().Texts(), Texts{"A: 1"});
  EXPECT_TRUE(post.header_texts().empty());
  EXPECT_EQ(post.content_size(), 100u);
  int marker = 0;
  // The later setter wins, here replacing &marker with null, so a caller that uses both callbacks
  // must pass the same pointer to each.
  post.SetReadCallback(nullptr, &marker);
  post.SetSeekCallback(nullptr, nullptr);
  EXPECT_EQ(post.user_data(), nullptr);  // one pointer, shared by both setters
}

TEST(RequestDataTest, ThePutReaderHandsTheBodyOverOnceInThePiecesAsked) {
  CCurlPutData put;
  put.SetBody("0123456789");
  std::vector<std::size_t> reads;
  std::string read;
  // Ten bytes through a four-byte buffer take reads of 4, 4 and 2. The two further reads must
  // return 0, which is how a libcurl read callback reports the end of the body.
  char buffer[4];
  for (int i = 0; i < 5; ++i) {
    const std::size_t n = CCurlPutData::Read(buffer, 1, sizeof buffer, &put);
    reads.push_back(n);
    read.append(buffer, n);
  }
  EXPECT_EQ(reads, (std::vector<std::size_t>{4, 4, 2, 0, 0}));
  EXPECT_EQ(read, "0123456789");
  put.SetBody("again");  // the offset is not rewound
  EXPECT_EQ(CCurlPutData::Read(buffer, 1, sizeof buffer, &put), 0u);
}

// One request as the peer saw it.
struct Seen {
  std::string head;
  std::string body;
};

// Answers every request with 200 and keeps what came: the head and as many body bytes as it announced.
class RecordingPeer {
 public:
  RecordingPeer()
      : peer_([this](PeerConnection& connection) {
          std::string head;
          if (!connection.ReadHead(head)) return;
          // The search runs on a lower-cased copy because header names have no fixed case. The
          // copy has the same length, so a position found in it is valid in the recorded head too.
          std::string lower = head;
          std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
          const std::size_t length_at = lower.find("content-length: ");
          // Without an answer libcurl waits a second before it sends the body.
          if (lower.find("expect: 100-continue") != std::string::npos)
            connection.Write("HTTP/1.1 100 Continue\r\n\r\n");
          std::string body;
          // The 16 skips "content-length: " and stoul stops at the CR, so "Content-Length: 10"
          // reads ten bytes. A request without the header, such as a GET, keeps an empty body.
          if (length_at != std::string::npos) connection.ReadExactly(std::stoul(head.substr(length_at + 16)), body);
          {
            // Recorded before the answer goes out, because the test calls Last() as soon as its
            // transfer has ended. The lock is needed since this handler runs on a thread of the
            // peer.
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({head, body});
          }
          connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }) {}
  std::string Url() const { return peer_.Url("/r"); }
  Seen Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.empty() ? Seen{} : seen_.back();
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
  // Declared last, so it is built after the mutex and the list its handler uses and destroyed
  // before them; its destructor joins the handler threads.
  LoopbackPeer peer_;
};

// A libcurl read callback whose user pointer is the offset of the next byte: with enough room it
// returns 5, then 0. The offset must never exceed 5, since the remainder is unsigned.
std::size_t ReadHello(char* buffer, std::size_t size, std::size_t count, void* offset) {
  static constexpr std::string_view kBody = "hello";
  std::size_t& at = *static_cast<std::size_t*>(offset);
  const std::size_t n = std::min(size * count, kBody.size() - at);
  std::memcpy(buffer, kBody.data() + at, n);
  at += n;
  return n;
}

TEST(PreparerTest, EachPreparerMakesTheRequestItNames) {
  // Declared before the channels so that it is destroyed after them, as unloading the plug-in
  // requires.
  CurlTestBed bed;
  // Each case makes its data objects on the channel it is given and returns a preparer that holds them.
  using MakePreparer = std::function<Preparer(IHttpChannel & channel)>;
  struct Case {
    const char* name;
    MakePreparer make;
    const char* request_line;
    const char* header;  // a line the head must hold, or null
    const char* body;
  };
  static std::size_t post_offset;
  const Case cases[] = {
      {"GET with lines",
       [](IHttpChannel& channel) -> Preparer {
         const auto get = channel.CreateGetData();
         get->SetHeaders({{"Accept", "text/plain"}});
         return [get](void* easy) { PrepareGet(easy, get); };
       },
       "GET /r HTTP/1.1", "Accept: text/plain", ""},
      {"DELETE", [](IHttpChannel&) -> Preparer { return &PrepareDelete; }, "DELETE /r HTTP/1.1", nullptr, ""},
      {"PUT",
       [](IHttpChannel& channel) -> Preparer {
         const auto put = channel.CreatePutData();
         put->SetBody("0123456789");
         put->SetHeaders({"X-Put: yes"});
         return [put](void* easy) { PreparePut(easy, put); };
       },
       "PUT /r HTTP/1.1", "X-Put: yes", "0123456789"},
      {"POST fields",
       [](IHttpChannel& channel) -> Preparer {
         const auto fields =
             boost::make_shared<PostFields>(PostFields{channel.CreateHttpHeaders({"X-Fields: yes"}), "a=1"});
         return [fields](void* easy) { PreparePostFields(easy, fields); };
       },
       "POST /r HTTP/1.1", "X-Fields: yes", "a=1"},
      {"POST read",
       [](IHttpChannel& channel) -> Preparer {
         const auto post = channel.CreatePostData();
         post_offset = 0;
         // The size must equal what ReadHello supplies, because the peer waits for as many bytes
         // as the head announces.
         post->SetHeaders({"X-Post: yes"}, 5);
         post->SetReadCallback(&ReadHello, &post_offset);
         return [post](void* easy) { PreparePost(easy, post); };
       },
       "POST /r HTTP/1.1", "X-Post: yes", "hello"},
      {"data of another class sets nothing",
       [](IHttpChannel& channel) -> Preparer {
         // GET data is no IPostData, so the cast yields null and all three calls get a null
         // pointer. The handle then keeps libcurl's default method, GET.
         const boost::shared_ptr<IGetData> get = channel.CreateGetData();
         return [get](void* easy) {
           ApplyPostData(easy, boost::dynamic_pointer_cast<IPostData>(get));
           PreparePut(easy, nullptr);
           PreparePost(easy, nullptr);
         };
       },
       "GET /r HTTP/1.1", nullptr, ""},
  };
  for (const Case& c : cases) {
    RecordingPeer peer;
    const auto channel = CreateHttpChannel("cURL", {}, kAuthAny, true, "");
    ChannelCalls calls;
    // Held until the transfer has ended: libcurl keeps pointers into the data objects.
    const Preparer prepare = c.make(*channel);
    channel->Request(peer.Url(), 5, 0, prepare, calls.Header(), calls.Data(), calls.Completion());
    ASSERT_TRUE(bed.RunUntil([&] { return calls.Ended(); })) << c.name;
    // The message may index failures[0] because gtest evaluates it only when the assertion fails,
    // that is, when the list has an entry.
    ASSERT_TRUE(calls.failures.empty()) << c.name << ": " << calls.failures[0].text;
    const Seen seen = peer.Last();
    EXPECT_TRUE(seen.head.starts_with(std::string(c.request_line) + "\r\n")) << c.name << ":\n" << seen.head;
    if (c.header != nullptr) {
      EXPECT_NE(seen.head.find(std::string(c.header) + "\r\n"), std::string::npos) << c.name;
    }
    EXPECT_EQ(seen.body, c.body) << c.name;
  }
}

}  // namespace
}  // namespace ipcam
