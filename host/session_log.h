#pragma once
// The log's view of the sockets (Linux): it watches the listener, the IRC client connections
// and the TOC connection, cuts their bytes into IRC lines and FLAP frames, and tells what they
// mean: the listener opened and closed, clients kept or refused, registration, the TOC
// connect, sign-on and end with its reason, and at level 2 every line and frame both ways.
// No password reaches the log: CONNECT's and toc_signon's are shown as ***.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "host/log.h"
#include "platform/posix/traffic_watch.h"

namespace host {

// A line from the IRC client, CONNECT's password (everything after the screen name) as ***.
std::string masked_irc_line(std::string_view line);
// The text of a DATA frame to the server (its NUL dropped), toc_signon's password as ***.
std::string masked_toc_command(std::string_view command);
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

  void listening(int port) override;
  void listen_failed(int port, int error) override;
  void stopped_listening(int port) override;
  void accepting(std::uint64_t id, const std::string& peer) override;
  void accept_done(std::uint64_t id) override;
  void connecting(const std::string& host, int port) override;
  void connected(const std::string& peer) override;
  void connect_failed(int code) override;
  void bytes(platform::posix::Side side, std::uint64_t id, bool incoming, std::string_view data) override;
  void ended(platform::posix::Side side, std::uint64_t id, platform::posix::Ending how, int code) override;

 private:
  struct IrcClient {
    std::string peer;
    std::string from_client, to_client;  // the unfinished line of each direction
    bool skipping_from_client = false;    // inside an overlong line, dropped to its end
    bool accepting = true;
    bool registered = false;
    bool ended = false;
  };
  struct TocStream {
    std::string buffer;
    bool flapon_seen = false;
  };

  void irc_line(IrcClient& client, bool from_client, const std::string& line);
  void toc_bytes(TocStream& stream, bool incoming, std::string_view data);
  void toc_frame(bool incoming, int type, int seq, const std::string& data);
  std::size_t clients_kept() const;

  Log& log_;
  bool has_listened_ = false;
  std::map<std::uint64_t, IrcClient> clients_;
  TocStream toc_in_, toc_out_;
  bool signed_off_by_server_ = false;
  std::string refused_with_;  // the server's sign-on error, as "ERROR:980"
  std::string screen_name_;
};

}  // namespace host
