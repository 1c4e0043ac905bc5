// A network channel that can hand its transfer to the request executor without the executor knowing its class.
//
// The executor asks the channel for its transfer handle (for the curl executor a CURL*, inside the any) and,
// when the transfer has finished, hands the result back (a CURLcode, inside the any). Both calls come on the
// processing-loop thread.
#ifndef CORVANE_FRAMEWORK_EXECUTOR_NETWORK_CHANNEL_H_
#define CORVANE_FRAMEWORK_EXECUTOR_NETWORK_CHANNEL_H_

#include <boost/any.hpp>

namespace ipcam {

class INetworkChannel {
 public:
  virtual ~INetworkChannel() = default;
  // The handle of the channel's transfer; it stays valid while the channel exists.
  virtual boost::any TransferHandle() = 0;
  // The transfer has finished with the given result. The executor completes the request with the negation
  // of the answer.
  virtual bool OnTransferDone(const boost::any& result) = 0;
};

}  // namespace ipcam

#endif  // CORVANE_FRAMEWORK_EXECUTOR_NETWORK_CHANNEL_H_
