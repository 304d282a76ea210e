#pragma once
// What a program that runs the plug-in on this backend may learn of its real sockets, for a
// log a person can read: the IRC listener, each IRC client connection and the TOC connection,
// with every byte that crosses them in either direction. Nothing is told unless the program
// has set a watch, and the plug-in never learns of it. Every call comes on the loop's thread,
// from inside the socket layer: a watch must not call back into the sockets, nor throw.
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

  // Bytes the system took from or gave to the connection. IRC connections are told apart by
  // their id; the TOC connection's is 0. The bytes may hold a password: a watch that keeps
  // them wipes them.
  virtual void bytes(Side /*side*/, std::uint64_t /*id*/, bool /*incoming*/, std::string_view /*data*/) {}
  // `code` is WinSock's code of a failure, else 0.
  virtual void ended(Side /*side*/, std::uint64_t /*id*/, Ending /*how*/, int /*code*/) {}
};

// The one watch of the process; nullptr (the default) for none.
void set_traffic_watch(TrafficWatch* watch);
TrafficWatch* traffic_watch();

}  // namespace platform::posix
