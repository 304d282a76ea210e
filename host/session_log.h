#pragma once
// The log's view of the gateway on Linux: the listener opened and closed, clients kept or
// refused (and why, as the gateway decided), registration, the TOC connect, sign-on and end
// with its reason, and at level 2 every line and frame both ways, as the gateway's readers
// took them and its writers built them. The gateway shows its secrets (CONNECT's and PASS's
// passwords, toc_signon's roasted one) as ***; nothing here reads socket bytes.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "host/log.h"
#include "platform/posix/traffic_watch.h"

namespace host {

// Why a port could not be opened, in words: "port 6667 is already in use".
std::string listen_failure_text(int port, int error);
// A WinSock code of a connect or a connection, in words.
std::string socket_error_text(int code);

class SessionLog final : public platform::posix::TrafficWatch {
 public:
  explicit SessionLog(Log& log) : log_(log) {}
  ~SessionLog() override;

  // Told of every port that could not be opened, before the socket layer reports it.
  std::function<void(int port, int error)> on_listen_failed;
  // The listener has been open at least once in this run.
  bool has_listened() const { return has_listened_; }

  // Nothing of the traffic is told without -v: it need not be followed at all.
  bool wants_traffic() const override { return log_.shows(1); }

  void listening(int port) override;
  void listen_failed(int port, int error) override;
  void stopped_listening(int port) override;
  void accepting(std::uint64_t id, const std::string& peer) override;
  void accept_done(std::uint64_t id) override;
  void connecting(const std::string& host, int port) override;
  void connected(const std::string& peer) override;
  void connect_failed(int code) override;
  void irc_line(std::uint64_t id, bool from_client, std::string_view line) override;
  void irc_verdict(std::uint64_t id, bool refused, std::string_view why) override;
  void toc_frame(bool from_server, int type, int seq, std::string_view data) override;
  void signing_on(std::string_view screen_name) override;
  void ended(platform::posix::Side side, std::uint64_t id, platform::posix::Ending how,
             int code) override;

 private:
  struct IrcClient {
    std::string peer;
    std::string refused_why;  // as the gateway told it
    std::string note;         // told of a client that is kept
    bool accepting = true;
    bool registered = false;
    bool ended = false;
  };

  Log& log_;
  bool has_listened_ = false;
  std::map<std::uint64_t, IrcClient> clients_;
  bool signed_off_by_server_ = false;
  std::string refused_with_;  // the server's sign-on error, as "ERROR:980"
  std::string screen_name_;
};

}  // namespace host
