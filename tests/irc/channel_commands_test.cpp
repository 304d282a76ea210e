// The commands typed into the contact-list channel: CONNECT, DISCONNECT, HELP and the four
// list commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "irc/lines.h"
#include "tests/irc/irc_fixture.h"
#include "tests/support/toc_frames.h"
#include "text/byte_queue.h"
#include "text/bytes.h"
#include "toc/wiring.h"

namespace irc_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kConnecting =
    ":Gatelink TOPIC #CONTACT_LIST :Connecting to localhost on port 5190...\r\n";

// ---------- CONNECT ----------

struct ConnectCase {
  const char* name;
  const char* line;
  const char* login_name;
  const char* roasted;  // of the password with "Tic/Toc"
};
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

const ConnectCase kConnectCases[] = {
    // The password is everything after the first space, spaces included.
    {"two_word_password", "PRIVMSG #CONTACT_LIST :CONNECT Bob my secret", "bob",
     "0x3910435C310C11311D"},
    // The character after the word is skipped whatever it is.
    {"more_letters_after_the_word", "PRIVMSG #CONTACT_LIST :CONNECTED Bob pw", "d",
     "0x1606010F2418"},
};

class Connect : public IrcTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(Connect, StoresNameAndRoastedPasswordThenOpensToc) {
  const auto& c = GetParam();
  auto& client = registered("joe");
  const std::string label = gw.status_line.shown();
  const auto alerts = h.host->tray_alerts();

  EXPECT_EQ(exchange(client, std::string(c.line) + "\r\n"), kConnecting);
  EXPECT_EQ(gw.toc.login_name, c.login_name);
  EXPECT_EQ(gw.toc.roasted_password, c.roasted);
  EXPECT_EQ(h.toc().open_count(), 1);
  EXPECT_TRUE(gw.toc.toc_socket->connecting());
  EXPECT_EQ(h.toc().sent(), "");  // nothing before the connection is made
  // The status it is: the page's label and the tray say it too.
  EXPECT_EQ(gw.status_line.shown(), "Connecting to localhost on port 5190...");
  auto with_connecting = alerts;
  with_connecting.push_back("Gate-link - Connecting to localhost on port 5190...");
  EXPECT_EQ(h.host->tray_alerts(), with_connecting);
  EXPECT_NE(label, gw.status_line.shown());
}

INSTANTIATE_TEST_SUITE_P(Table, Connect, ::testing::ValuesIn(kConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that goes into toc_signon must be one screen name: anything else is told, and
// neither stored nor signed on with.
struct RefusedConnectCase {
  const char* name;
  const char* line;
  const char* notice;
};
void PrintTo(const RefusedConnectCase& c, std::ostream* os) { *os << c.name; }

const RefusedConnectCase kRefusedConnectCases[] = {
    {"single_word", "PRIVMSG #CONTACT_LIST :connect pw",
     "Not signing on: type CONNECT, your screen name and your password."},
    {"nothing_after_the_command", "PRIVMSG #CONTACT_LIST :CONNECT",
     "Not signing on: type CONNECT, your screen name and your password."},
    {"other_bytes_in_the_name", "PRIVMSG #CONTACT_LIST :CONNECT b\"ob pw",
     "Not signing on: \"b\"ob\" is no screen name."},
};

class RefusedConnect : public IrcTest, public ::testing::WithParamInterface<RefusedConnectCase> {};

TEST_P(RefusedConnect, IsToldAndOpensNothing) {
  const auto& c = GetParam();
  auto& client = registered("joe");
  gw.toc.login_name = "kept";
  EXPECT_EQ(
      exchange(client, std::string(c.line) + "\r\n"),
      ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :" + std::string(c.notice) + "\r\n");
  EXPECT_EQ(gw.toc.login_name, "kept");
  EXPECT_EQ(h.toc().open_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedConnect, ::testing::ValuesIn(kRefusedConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrcTest, SecondConnectWhileConnectedReplacesNameAndPasswordOnly) {
  auto& client = registered("joe");
  exchange(client, "PRIVMSG #CONTACT_LIST :CONNECT Bob pw\r\n");
  h.toc().accept_connect();
  h.sim.run_pending();
  ASSERT_TRUE(gw.toc.toc_socket->active());

  EXPECT_EQ(exchange(client, "PRIVMSG #CONTACT_LIST :CONNECT Ann two words here\r\n"),
            kConnecting + notice(std::string(irc_lines::kAlreadySigningOn)));
  EXPECT_EQ(gw.toc.login_name, "ann");
  EXPECT_EQ(gw.toc.roasted_password, "0x201E0C0F230011301A4347311D06");
  EXPECT_EQ(h.toc().open_count(), 1);
  EXPECT_TRUE(gw.toc.toc_socket->active());
}

// What a client that sends CONNECT on every reconnect sees at each step, and what the page's
// label and the tray say: always the state the gateway is in.
TEST_F(IrcTest, TopicLabelAndTrayFollowConnectConnectDisconnectConnect) {
  attach_toc_handlers(gw.toc);
  h.sim.set_reverse_lookup("127.0.0.1", "toc.example");
  auto& client = registered("joe");
  const std::string connecting = "Connecting to localhost on port 5190...";
  const std::string connected = "Connected to AIM as Bob";
  const std::string connect_line = "PRIVMSG #CONTACT_LIST :CONNECT Bob pw\r\n";
  auto shows = [&](const std::string& status) {
    EXPECT_EQ(gw.irc.irc_topic, status);
    EXPECT_EQ(gw.status_line.shown(), status);
    ASSERT_FALSE(h.host->tray_alerts().empty());
    EXPECT_EQ(h.host->tray_alerts().back(), "Gate-link - " + status);
  };
  auto topic = [](const std::string& status) {
    return ":Gatelink TOPIC #CONTACT_LIST :" + status + "\r\n";
  };

  EXPECT_EQ(exchange(client, connect_line), topic(connecting));
  shows(connecting);
  // Again before the server answered: the sign-on under way goes on.
  EXPECT_EQ(exchange(client, connect_line),
            topic(connecting) + notice(std::string(irc_lines::kAlreadySigningOn)));
  shows(connecting);
  EXPECT_EQ(h.toc().open_count(), 1);

  h.sim.set_next_random(1000);
  h.toc().accept_connect("127.0.0.1");
  h.sim.run_pending();
  h.toc().send(test_support::signon_frame(1));
  h.toc().send(test_support::data_frame(2, "SIGN_ON:TOC1.0") +
               test_support::data_frame(3, "NICK:Bob"));
  h.sim.run_pending();
  h.sim.advance(7000);
  client.take_received();
  shows(connected);

  // The reconnect's CONNECT: still signed on, and told so.
  EXPECT_EQ(
      exchange(client, connect_line),
      topic(connected) +
          notice("Already signed on to AIM as Bob; type DISCONNECT first to sign on as another."));
  shows(connected);
  EXPECT_EQ(h.toc().open_count(), 1);
  EXPECT_TRUE(gw.toc.signed_on);

  exchange(client, "PRIVMSG #CONTACT_LIST :DISCONNECT\r\n");
  shows("Not connected to AIM");

  EXPECT_EQ(exchange(client, connect_line), topic(connecting));
  shows(connecting);
  EXPECT_EQ(h.toc().open_count(), 2);
}

TEST_F(IrcTest, ConnectFromAnUnregisteredClientIsHandledAllTheSame) {
  auto& client = connect();
  // Lines reach a connected client whether or not it has registered.
  EXPECT_EQ(exchange(client, "PRIVMSG #CONTACT_LIST :CONNECT Bob pw\r\n"), kConnecting);
  EXPECT_EQ(gw.toc.login_name, "bob");
  EXPECT_EQ(h.toc().open_count(), 1);
}

TEST(ByteQueueWipe, OverwritesTheConsumedFront) {
  text::ByteQueue q;
  q.append("PRIVMSG #CONTACT_LIST :CONNECT bob pw\nNICK");
  const char* front = q.view().data();
  q.consume(38);
  q.wipe_consumed();
  EXPECT_EQ(q.str(), "NICK");
  EXPECT_TRUE(std::all_of(front, front + 38, [](char c) { return c == '\0'; }));
}

// The wipe after a line costs that line, not the whole dead front: the lines handled before it
// stay as they were; and a mark from before the live bytes moved names nothing any more.
TEST(ByteQueueWipe, WipesTheBytesItsMarkNamesOnly) {
  text::ByteQueue q{text::ByteQueue::wipe_released};
  q.append("HELP\nCONNECT bob pw\nNICK");
  const char* front = q.view().data();
  q.consume(5);
  q.consume(15);
  const auto mark = q.mark();
  q.wipe_consumed_before(mark, 15);
  EXPECT_EQ(std::string(front, 5), "HELP\n");
  EXPECT_TRUE(std::all_of(front + 5, front + 20, [](char c) { return c == '\0'; }));
  EXPECT_EQ(q.str(), "NICK");

  q.append(std::string(1 << 16,
                       'x'));  // outgrows the block: the live bytes move, the old block is zeroed
  q.consume(4);
  const std::string live = q.str();
  q.wipe_consumed_before(mark, 15);
  EXPECT_EQ(q.str(), live);
}

TEST_F(IrcTest, ConnectLeavesNoCopyOfItsLineInTheLineBuffer) {
  auto& client = registered("joe");
  ASSERT_TRUE(gw.irc.irc_buffer.empty());
  const std::string line = "PRIVMSG #CONTACT_LIST :CONNECT bob s3cret\r\n";
  // The half line behind keeps the handled bytes where they were, in front of it.
  exchange(client, line + "PING la");
  ASSERT_EQ(gw.irc.irc_buffer.str(), "PING la");
  ASSERT_EQ(gw.toc.roasted_password, "0x275A005D311B");
  const char* live = gw.irc.irc_buffer.view().data();
  EXPECT_TRUE(std::all_of(live - line.size(), live, [](char c) { return c == '\0'; }));
}

// ---------- DISCONNECT ----------

TEST_F(IrcTest, DisconnectWhileSignedOnEndsTheConnectionVisibly) {
  toc_connected();
  attach_toc_handlers(gw.toc);
  h.sim.set_reverse_lookup("127.0.0.1", "toc.example");
  auto& client = registered("joe");
  gw.toc.signed_on = true;
  add_buddy_record("alice", "1000", "0", " O");
  add_buddy_record("carl", "0", "0", " O");
  gw.toc.login_name = "bob";

  EXPECT_EQ(exchange(client, "PRIVMSG #CONTACT_LIST :DISCONNECT\r\n"),
            crlf({":alice-AIM!alice@aim.toc.gatelink PART #CONTACT_LIST",
                  ":Gatelink TOPIC #CONTACT_LIST :Not connected to AIM"}) +
                notice("Disconnected: toc.example"));
  EXPECT_FALSE(gw.toc.signed_on);
  EXPECT_FALSE(gw.toc.toc_socket->active());
  EXPECT_TRUE(h.toc().closed_by_program());
  EXPECT_EQ(gw.toc.buddy_last, -1);
  EXPECT_EQ(gw.toc.login_name, "bob");  // kept for the next CONNECT
}

TEST_F(IrcTest, DisconnectWhileNotConnectedChangesNothingVisible) {
  attach_toc_handlers(gw.toc);
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, "PRIVMSG #CONTACT_LIST :DISCONNECT\r\n"), "");
  EXPECT_EQ(h.toc().open_count(), 0);
}

// ---------- the list commands ----------

struct ListCase {
  const char* name;
  const char* line;
  std::string to_client;
  std::string to_toc;
  int buddies_left = 2;  // of the two in the table, bob and Erin Q
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

const ListCase kListCases[] = {
    {"addbuddy_two_names", "PRIVMSG #CONTACT_LIST :ADDBUDDY alice bob",
     notice("Temporarily adding buddy: alice bob"), std::string("toc_add_buddy alice bob\0", 24)},
    {"addbuddy_nothing", "PRIVMSG #CONTACT_LIST :ADDBUDDY", notice("Temporarily adding buddy: "),
     std::string("toc_add_buddy \0", 15)},
    // The server hears the names normalized, as a server keyed by that form needs them; the
    // notice shows them as typed.
    {"addbuddy_names_normalized", "PRIVMSG #CONTACT_LIST :addbuddy Al Ice  x9",
     notice("Temporarily adding buddy: Al Ice  x9"), std::string("toc_add_buddy al ice  x9\0", 25)},
    {"removebuddy", "PRIVMSG #CONTACT_LIST :REMOVEBUDDY bob",
     notice("Temporarily removing buddy: \"bob\"") +
         crlf({":bob-AIM!bob@aim.toc.gatelink PART #CONTACT_LIST"}),
     std::string("toc_remove_buddy bob\0", 21), 1},
    {"removebuddy_normalized", "PRIVMSG #CONTACT_LIST :REMOVEBUDDY Bob",
     notice("Temporarily removing buddy: \"Bob\"") +
         crlf({":bob-AIM!bob@aim.toc.gatelink PART #CONTACT_LIST"}),  // the nick it was shown with
     std::string("toc_remove_buddy bob\0", 21), 1},
    // A PART for each buddy the channel showed, none for a name it never joined.
    {"removebuddy_one_part_per_buddy_shown", "PRIVMSG #CONTACT_LIST :REMOVEBUDDY bob  carl",
     notice("Temporarily removing buddy: \"bob  carl\"") +
         crlf({":bob-AIM!bob@aim.toc.gatelink PART #CONTACT_LIST"}),
     std::string("toc_remove_buddy bob  carl\0", 27), 1},
    {"removebuddy_parts_a_buddy_by_the_nick_it_was_shown_with",
     "PRIVMSG #CONTACT_LIST :REMOVEBUDDY erinq",
     notice("Temporarily removing buddy: \"erinq\"") +
         crlf({":ErinQ-AIM!ErinQ@aim.toc.gatelink PART #CONTACT_LIST"}),
     std::string("toc_remove_buddy erinq\0", 23), 1},
    {"removebuddy_nothing_parts_nobody", "PRIVMSG #CONTACT_LIST :REMOVEBUDDY",
     notice("Temporarily removing buddy: \"\""), std::string("toc_remove_buddy \0", 18)},
    {"permit", "PRIVMSG #CONTACT_LIST :PERMIT Alice bob", notice("Permitting buddy: Alice bob"),
     std::string("toc_add_permit alice bob\0", 25)},
    {"permit_nothing", "PRIVMSG #CONTACT_LIST :PERMIT", notice("Permitting buddy: "),
     std::string("toc_add_permit \0", 16)},
    {"deny", "PRIVMSG #CONTACT_LIST :DENY CARL", notice("Denying buddy: CARL"),
     std::string("toc_add_deny carl\0", 18)},
    {"deny_nothing", "PRIVMSG #CONTACT_LIST :DENY", notice("Denying buddy: "),
     std::string("toc_add_deny \0", 14)},
};

class ListCommand : public IrcTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListCommand, SendsItsNoticeAndOneTocCommand) {
  toc_connected();
  auto& client = registered("joe");
  add_buddy_record("bob", "1000", "0", " O");
  add_buddy_record("Erin Q", "1000", "0", " O");
  EXPECT_EQ(exchange(client, std::string(GetParam().line) + "\r\n"), GetParam().to_client);
  EXPECT_THAT(toc_data(), ElementsAre(GetParam().to_toc));
  // A removed buddy leaves the table too; the other commands change only the server's lists.
  EXPECT_EQ(gw.toc.buddy_last + 1, GetParam().buddies_left);
}

INSTANTIATE_TEST_SUITE_P(Table, ListCommand, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list too long for one command is spread over as many as it takes, each within the
// server's 2,048 bytes (NUL included), cut between names only, the commands as full as fits.
struct LongListCase {
  const char* word;
  const char* command;
};
void PrintTo(const LongListCase& c, std::ostream* os) { *os << c.word; }

const LongListCase kLongListCases[] = {
    {"ADDBUDDY", "toc_add_buddy"},
    {"REMOVEBUDDY", "toc_remove_buddy"},
    {"PERMIT", "toc_add_permit"},
    {"DENY", "toc_add_deny"},
};

class LongList : public IrcTest, public ::testing::WithParamInterface<LongListCase> {};

TEST_P(LongList, IsSpreadOverCommandsWithinTheLimit) {
  toc_connected();
  auto& client = registered("joe");
  std::string typed;
  std::vector<std::string> names;
  for (int i = 0; i < 450; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Buddy%04d", i);  // nine bytes each
    names.push_back(text::lower_ascii(name));
    typed += (i ? " " : "") + std::string(name);
  }
  exchange(client, "PRIVMSG #CONTACT_LIST :" + std::string(GetParam().word) + " " + typed + "\r\n");
  const std::string head = std::string(GetParam().command) + " ";
  // 2,048 less the command word, its space and the NUL; nine bytes a name and a space between.
  const std::size_t per_command = (2048 - head.size() - 1 + 1) / 10;
  std::vector<std::string> sent;
  const auto data = toc_data();
  ASSERT_EQ(data.size(), 3u);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::string& command = data[i];
    EXPECT_LE(command.size(), 2048u);
    ASSERT_TRUE(command.starts_with(head)) << command;
    ASSERT_EQ(command.back(), '\0');
    std::vector<std::string> in_this;
    std::string list = command.substr(head.size(), command.size() - head.size() - 1);
    for (std::size_t from = 0; from <= list.size();) {
      const std::size_t space = std::min(list.find(' ', from), list.size());
      in_this.push_back(list.substr(from, space - from));
      from = space + 1;
    }
    if (i < 2) {
      EXPECT_EQ(in_this.size(), per_command);
    }
    sent.insert(sent.end(), in_this.begin(), in_this.end());
  }
  EXPECT_EQ(sent, names);
}

INSTANTIATE_TEST_SUITE_P(Table, LongList, ::testing::ValuesIn(kLongListCases),
                         [](const auto& info) { return std::string(info.param.word); });

// A name that could not fit a command of its own is no screen name: the others still go.
TEST_F(IrcTest, NameLongerThanACommandIsLeftOutOfALongList) {
  toc_connected();
  auto& client = registered("joe");
  const std::string huge(2100, 'x');
  exchange(client, "PRIVMSG #CONTACT_LIST :ADDBUDDY alice " + huge + " bob\r\n");
  EXPECT_THAT(toc_data(), ElementsAre(std::string("toc_add_buddy alice\0", 20),
                                      std::string("toc_add_buddy bob\0", 18)));
}

// Names go into these TOC commands unquoted, where any byte but a letter, a digit or a space
// could end a name or begin another argument: such a line is refused with one notice, and
// neither TOC nor the channel hears more of it. A NUL is gone before the names are looked at.
struct RefusedCase {
  const char* name;
  std::string line;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase kRefusedCases[] = {
    {"addbuddy_quote", "PRIVMSG #CONTACT_LIST :ADDBUDDY bob \"x\""},
    {"addbuddy_command_behind_a_nul",
     std::string("PRIVMSG #CONTACT_LIST :ADDBUDDY bob\0toc_set_info pwn", 52)},
    {"removebuddy_colon", "PRIVMSG #CONTACT_LIST :REMOVEBUDDY bob:x"},
    {"permit_comma", "PRIVMSG #CONTACT_LIST :PERMIT alice,bob"},
    {"deny_control_byte",
     "PRIVMSG #CONTACT_LIST :DENY a\x01"
     "b"},
    {"deny_eight_bit",
     "PRIVMSG #CONTACT_LIST :DENY b\xE9"
     "b"},
    {"deny_tab", "PRIVMSG #CONTACT_LIST :DENY a\tb"},
    {"im_target_underscore", "PRIVMSG bob_x-AIM :hi"},
    {"im_target_quote", "PRIVMSG \"bob\"-AIM :hi"},
    {"im_target_dollar", "PRIVMSG $bob-AIM :hi"},
};

class RefusedNames : public IrcTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNames, GetOneNoticeAndSendNothing) {
  toc_connected();
  auto& client = registered("joe");
  const auto before = h.sim.elapsed();
  EXPECT_EQ(exchange(client, GetParam().line + "\r\nPING after\r\n"),
            notice("Not sent: screen names have only letters, digits and spaces.") +
                ":Gatelink PONG Gatelink :after\r\n");
  EXPECT_THAT(toc_data(), IsEmpty());
  EXPECT_EQ(h.sim.elapsed(), before) << "nothing sent, nothing to pace";
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedNames, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IrcTest, ListCommandsWhilePausedSendOnlyTheirNotices) {
  toc_connected();
  gw.toc.toc_paused = true;
  auto& client = registered("joe");
  EXPECT_EQ(exchange(client, "PRIVMSG #CONTACT_LIST :ADDBUDDY bob\r\n"),
            notice("Temporarily adding buddy: bob"));
  EXPECT_THAT(toc_data(), IsEmpty());
}

// ---------- failures inside guarded commands ----------

// Stands in for the TOC socket and refuses every send, as a broken connection might.
class RefusingSocket : public platform::ClientSocket {
 public:
  explicit RefusingSocket(platform::ClientSocket& real) : real_(real) {}
  void set_host(const std::string& host) override { real_.set_host(host); }
  std::string host() const override { return real_.host(); }
  void set_port(int port) override { real_.set_port(port); }
  int port() const override { return real_.port(); }
  void open() override { real_.open(); }
  void close() override { real_.close(); }
  bool active() const override { return real_.active(); }
  bool connecting() const override { return real_.connecting(); }
  std::string receive_all() override { return real_.receive_all(); }
  void send(std::string_view) override { throw std::runtime_error("send refused"); }
  std::string peer_address() const override { return real_.peer_address(); }
  std::string peer_name(std::uint32_t wait_ms) override { return real_.peer_name(wait_ms); }

 private:
  platform::ClientSocket& real_;
};

// The command is dropped where it failed, the client hears nothing of the failure, the next
// line of the same read is still answered, and the error report has one line per failure.
TEST_F(IrcTest, FailureInAGuardedCommandIsDroppedButReported) {
  toc_connected();
  auto& client = registered("joe");
  RefusingSocket refusing(*gw.toc.toc_socket);
  platform::ClientSocket* real = gw.toc.toc_socket;
  gw.toc.toc_socket = &refusing;
  EXPECT_EQ(exchange(client,
                     "PRIVMSG #CONTACT_LIST :ADDBUDDY bob\r\nPRIVMSG bob-AIM :hi\r\n"
                     "PING after\r\n"),
            notice("Temporarily adding buddy: bob") + ":Gatelink PONG Gatelink :after\r\n");
  gw.toc.toc_socket = real;
  EXPECT_THAT(h.sim.take_errors(), ElementsAre("send refused", "send refused"));
  EXPECT_THAT(toc_data(), IsEmpty());
}

}  // namespace
}  // namespace irc_test
