#pragma once
// What a program that runs the plug-in on this backend may learn of its real sockets, for a
// log a person can read: the IRC listener, each IRC client connection and the TOC connection,
// and what crosses them as the gateway reads and writes it (each IRC line as the dispatcher
// took it, each FLAP frame as the TOC side cut or built it, secrets shown as ***). Nothing is
// told unless the program has set a watch. Every call comes on the loop's thread, from inside
// the socket layer or the gateway: a watch must not call back into either, nor throw.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::posix {

enum class Side { irc, toc };
enum class Ending { by_program, by_peer, failed };

class TrafficWatch {
 public:
  virtual ~TrafficWatch() = default;

  virtual void listening(int /*port*/) {}
  // `error` is the errno of the call that failed; 0 when the port is out of range.
  virtual void listen_failed(int /*port*/, int /*error*/) {}
  virtual void stopped_listening(int /*port*/) {}
  // A connection came in; the accept handler runs between these two. A connection the
  // handler closes ends before accept_done.
  virtual void accepting(std::uint64_t /*id*/, const std::string& /*peer*/) {}
  virtual void accept_done(std::uint64_t /*id*/) {}

  virtual void connecting(const std::string& /*host*/, int /*port*/) {}
  virtual void connected(const std::string& /*peer*/) {}
  // WinSock's code, as the socket's error event gives it.
  virtual void connect_failed(int /*code*/) {}

  // Whether the lines and frames are wanted at all: when not, the gateway need not tell them
  // (irc_line and toc_frame are then not called).
  virtual bool wants_traffic() const { return true; }
  // IRC connections are told apart by their id. See Platform::watch_irc_line and the rest
  // for what each call carries.
  virtual void irc_line(std::uint64_t /*id*/, bool /*from_client*/, std::string_view /*line*/) {}
  virtual void irc_verdict(std::uint64_t /*id*/, bool /*refused*/, std::string_view /*why*/) {}
  virtual void toc_frame(bool /*from_server*/, int /*type*/, int /*seq*/,
                         std::string_view /*data*/) {}
  virtual void signing_on(std::string_view /*screen_name*/) {}
  // `code` is WinSock's code of a failure, else 0.
  virtual void ended(Side /*side*/, std::uint64_t /*id*/, Ending /*how*/, int /*code*/) {}
};

// The one watch of the process; nullptr (the default) for none.
void set_traffic_watch(TrafficWatch* watch);
TrafficWatch* traffic_watch();

}  // namespace platform::posix
