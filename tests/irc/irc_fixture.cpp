#include "tests/irc/irc_fixture.h"

#include "gatelink_version.h"
#include "toc/pacing.h"

#include "toc/buddies.h"

namespace irc_test {

std::vector<Frame> parse_frames(const std::string& bytes) {
  std::vector<Frame> frames;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 6 || bytes[at] != '*') {
      ADD_FAILURE() << "not a FLAP frame at byte " << at;
      break;
    }
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    Frame f;
    f.type = byte(1);
    f.seq = byte(2) << 8 | byte(3);
    const std::size_t length = static_cast<std::size_t>(byte(4) << 8 | byte(5));
    if (bytes.size() - at - 6 < length) {
      ADD_FAILURE() << "torn FLAP frame at byte " << at;
      break;
    }
    f.data = bytes.substr(at + 6, length);
    frames.push_back(f);
    at += 6 + length;
  }
  return frames;
}

std::string crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto lf = bytes.find('\n', start);
    const auto end = lf == std::string::npos ? bytes.size() : lf + 1;
    out.push_back(bytes.substr(start, end - start));
    start = end;
  }
  return out;
}

std::string notice(const std::string& text) {
  return ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :" + text + "\r\n";
}

std::string numeric(const std::string& code, const std::string& nick, const std::string& text) {
  return ":Gatelink " + code + " " + nick + " " + text + "\r\n";
}

std::string help_lines() {
  return notice("To hold a conversation double click on the name and open a query window.") +
         notice("Other commands:") + notice("    ADDBUDDY <buddy1> ... <buddyN> - add a buddy") +
         notice("    REMOVEBUDDY <buddy1> ... <buddyN> - remove a buddy") +
         notice("    PERMIT <buddy1> ... <buddyN> - add buddy to permit mode") +
         notice("    DENY <buddy1> ... <buddyN> - add buddy to deny mode") +
         notice("    BUDDIES - show the buddy list saved on the server, and who is online") +
         notice("    WARN <buddy> [anon] - warn a user, anonymously with anon") +
         notice("    DISCONNECT - Disconnect from AIM");
}

std::string welcome_not_signed_on(const std::string& nick) {
  return ":" + nick + "!user@localhost JOIN #CONTACT_LIST\r\n" +
         numeric("353", nick, "@ #CONTACT_LIST :@" + nick + " @Gatelink") +
         numeric("366", nick, "#CONTACT_LIST :End") + numeric("368", nick, "#CONTACT_LIST :End") +
         numeric("315", nick, "#CONTACT_LIST :End") + notice("Welcome to your \"Contact list\".") +
         notice(
             "Your buddies will \"join\" this channel when they log into AIM and will "
             "\"part\" when they sign off.") +
         ":Gatelink TOPIC #CONTACT_LIST :Not connected to AIM\r\n" +
         notice("Please type: \"CONNECT <aimusername> <aimpassword>\" to log into AIM.") +
         notice("Type \"HELP\" for a listing of commands.");
}

std::string registration_replies(const std::string& nick) {
  return numeric("003", nick, ":Welcome to the TOC gateway to AIM") +
         numeric("004", nick, "Gatelink  v" GATELINK_VERSION " Gatelink-TOC-" GATELINK_VERSION) +
         numeric("376", nick, ":END") + numeric("318", nick, "#CONTACT_LIST :End");
}

std::string cap_registration_replies(const std::string& nick) {
  return numeric("001", nick, ":Welcome to the TOC gateway to AIM") +
         numeric("002", nick, ":Your host is Gatelink, running version " GATELINK_VERSION) +
         numeric("003", nick, ":Welcome to the TOC gateway to AIM") +
         numeric("004", nick, "Gatelink " GATELINK_VERSION " i bnt") +
         numeric(
             "005", nick,
             "NETWORK=AIM CASEMAPPING=ascii CHANTYPES=# PREFIX=(o)@ CHANMODES=b,,,nt NICKLEN=32 "
             "CHANNELLEN=32 TARGMAX=NAMES:1,LIST:1,PRIVMSG:1,NOTICE:1,WHOIS:1,USERHOST:5 "
             "AWAYLEN=500 :are supported by this server") +
         numeric("375", nick, ":- Gatelink Message of the Day -") +
         numeric("372", nick,
                 ":- A gateway to AIM: your online buddies are the members of #CONTACT_LIST.") +
         numeric("372", nick,
                 ":- To sign on, type in #CONTACT_LIST: CONNECT <screen name> <password>") +
         numeric("372", nick,
                 ":- Type HELP there for the other commands; write to a buddy as <name>-AIM.") +
         numeric("376", nick, ":End of /MOTD command.");
}

std::string cap_welcome_not_signed_on(const std::string& nick) {
  return ":" + nick + "!user@localhost JOIN #CONTACT_LIST\r\n" +
         numeric("332", nick, "#CONTACT_LIST :Not connected to AIM") +
         numeric("353", nick, "@ #CONTACT_LIST :" + nick + " @Gatelink") +
         numeric("366", nick, "#CONTACT_LIST :End") + notice("Welcome to your \"Contact list\".") +
         notice(
             "Your buddies will \"join\" this channel when they log into AIM and will "
             "\"part\" when they sign off.") +
         notice("Please type: \"CONNECT <aimusername> <aimpassword>\" to log into AIM.") +
         notice("Type \"HELP\" for a listing of commands.");
}

IrcTest::IrcTest() {
  attach_irc_handlers(gw.irc, gw.toc);
  // The TOC side's own handlers stay off, but for the pacing of what the client sends.
  gw.toc.pacing_timer->on_timer = [this] { toc_pacing_fired(gw.toc); };
}

IrcTest::~IrcTest() { EXPECT_EQ(h.sim.errors(), std::vector<std::string>{}); }

ConnectionPeer& IrcTest::connect(const std::string& address) { return h.connect_client(address); }

ConnectionPeer& IrcTest::registered(const std::string& nick) {
  auto& client = connect();
  exchange(client, "NICK " + nick + "\r\n");
  return client;
}

std::string IrcTest::exchange(ConnectionPeer& client, const std::string& bytes) {
  client.send(bytes);
  h.sim.run_pending();
  return client.take_received();
}

void IrcTest::toc_connected() {
  gw.toc.toc_socket->open();
  h.toc().accept_connect();
  h.sim.run_pending();
  ASSERT_TRUE(gw.toc.toc_socket->active());
  // As SIGN_ON leaves it: instant messages are sent only on a signed-on connection.
  gw.toc.signed_on = true;
}

std::vector<std::string> IrcTest::toc_data() {
  std::vector<std::string> out;
  for (const auto& f : parse_frames(h.toc().take_sent())) {
    EXPECT_EQ(f.type, 2) << f.data;
    out.push_back(f.data);
  }
  return out;
}

void IrcTest::add_buddy_record(const std::string& name, const std::string& signon_time,
                               const std::string& idle_minutes, const std::string& user_class) {
  // Through the table's own door, but without the away line add_buddy would announce.
  auto announce = std::move(gw.toc.callbacks.buddy_went_away);
  gw.toc.callbacks.buddy_went_away = nullptr;
  add_buddy(gw.toc, name, "0", signon_time, idle_minutes, user_class);
  gw.toc.callbacks.buddy_went_away = std::move(announce);
}

}  // namespace irc_test
