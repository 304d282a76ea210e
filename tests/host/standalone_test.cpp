// The Linux program's own side: the log's reading of the sockets' bytes (passwords never
// shown, however the bytes are cut), and the warnings about the settings file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/settings.h"
#include "host/log.h"
#include "host/session_log.h"
#include "host/settings_check.h"

namespace {

using platform::posix::Ending;
using platform::posix::Side;

TEST(SessionLogMasks, ConnectAndTocSignonPasswords) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case irc[] = {
      {"PRIVMSG #CONTACT_LIST :CONNECT alice secret", "PRIVMSG #CONTACT_LIST :CONNECT alice ***"},
      {"PRIVMSG #CONTACT_LIST :CONNECT alice two words", "PRIVMSG #CONTACT_LIST :CONNECT alice ***"},
      {"privmsg #contact_list :connect alice secret", "privmsg #contact_list :connect alice ***"},
      {":joe PRIVMSG #CONTACT_LIST :CONNECT alice secret", ":joe PRIVMSG #CONTACT_LIST :CONNECT alice ***"},
      // One word is all password.
      {"PRIVMSG #CONTACT_LIST :CONNECT secret", "PRIVMSG #CONTACT_LIST :CONNECT ***"},
      {"PRIVMSG #CONTACT_LIST :CONNECT", "PRIVMSG #CONTACT_LIST :CONNECT"},
      {"PRIVMSG #CONTACT_LIST CONNECT alice secret", "PRIVMSG #CONTACT_LIST CONNECT alice ***"},
      {"PRIVMSG #CONTACT_LIST :CONNECTED alice", "PRIVMSG #CONTACT_LIST :CONNECTED alice"},
      {"PRIVMSG Bob-AIM :hello there", "PRIVMSG Bob-AIM :hello there"},
      {"NICK joe", "NICK joe"},
  };
  for (const Case& c : irc) EXPECT_EQ(host::masked_irc_line(c.in), c.out) << c.in;
  struct Command {
    std::string in;
    const char* out;
  };
  const Command toc[] = {
      {"toc_signon login.oscar.aol.com 5190 alice 0x1234abcd english \"TAC\"",
       "toc_signon login.oscar.aol.com 5190 alice *** english \"TAC\""},
      {std::string("toc_signon h 1 alice 0x12\0", 26), "toc_signon h 1 alice ***"},
      {"toc_signon h 1", "toc_signon ***"},
      {"toc_send_im bob \"hi\"", "toc_send_im bob \"hi\""},
  };
  for (const Command& c : toc) EXPECT_EQ(host::masked_toc_command(c.in), c.out) << c.in;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SessionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gatelink-log-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = name;
    log_.open(2, path_);
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // The bytes cut into pieces of `step`, as the system may hand them over.
  void feed(Side side, std::uint64_t id, bool incoming, const std::string& bytes, std::size_t step) {
    for (std::size_t at = 0; at < bytes.size(); at += step) session_.bytes(side, id, incoming, std::string_view(bytes).substr(at, step));
  }
  static std::string frame(int type, const std::string& data) {
    std::string f = "*";
    f += static_cast<char>(type);
    f += '\x01';
    f += '\x02';
    f += static_cast<char>(data.size() >> 8);
    f += static_cast<char>(data.size() & 0xff);
    return f + data;
  }
  std::string text() { return read_file(path_); }

  std::string path_;
  host::Log log_;
  host::SessionLog session_{log_};
};

TEST_F(SessionLogTest, NoPasswordByteReachesTheLogHoweverTheBytesAreCut) {
  for (std::size_t step : {1u, 3u, 7u, 1000u}) {
    SCOPED_TRACE(step);
    session_.accepting(1, "127.0.0.1");
    session_.accept_done(1);
    feed(Side::irc, 1, true, "NICK joe\r\nPRIVMSG #CONTACT_LIST :CONNECT alice s3cr3tpw\r\n", step);
    session_.connecting("127.0.0.1", 5190);
    session_.connected("127.0.0.1");
    feed(Side::toc, 0, false,
         "FLAPON\r\n\r\n" + frame(1, std::string("\0\0\0\1\0\1\0\5alice", 13)) +
             frame(2, std::string("toc_signon login.oscar.aol.com 5190 alice 0x1f2e3d4c english \"TAC\"\0", 68)),
         step);
    feed(Side::toc, 0, true, frame(2, "SIGN_ON:TOC1.0") + frame(4, ""), step);
    session_.ended(Side::toc, 0, Ending::by_program, 0);
    session_.ended(Side::irc, 1, Ending::by_peer, 0);
  }
  const std::string log = text();
  EXPECT_EQ(log.find("s3cr3tpw"), std::string::npos) << log;
  EXPECT_EQ(log.find("0x1f2e3d4c"), std::string::npos) << log;
  EXPECT_NE(log.find("irc <- PRIVMSG #CONTACT_LIST :CONNECT alice ***"), std::string::npos) << log;
  EXPECT_NE(log.find("toc -> DATA 2 seq 258: toc_signon login.oscar.aol.com 5190 alice *** english"),
            std::string::npos) << log;
  EXPECT_NE(log.find("signing on as alice"), std::string::npos) << log;
  EXPECT_NE(log.find("signed on to AIM as alice"), std::string::npos) << log;
  EXPECT_NE(log.find("TOC connection ended: the server signed this connection off"), std::string::npos) << log;
}

TEST_F(SessionLogTest, RefusedClientsAndTheEndsOfConnectionsSayWhy) {
  session_.listening(6667);
  session_.accepting(1, "127.0.0.1");
  session_.accept_done(1);
  feed(Side::irc, 1, false, ":Gatelink 003 joe :Welcome\r\n", 5);
  session_.accepting(2, "127.0.0.1");
  session_.ended(Side::irc, 2, Ending::by_program, 0);
  session_.accept_done(2);
  session_.accepting(3, "10.1.2.3");
  session_.ended(Side::irc, 3, Ending::by_program, 0);
  session_.accept_done(3);
  session_.ended(Side::irc, 1, Ending::failed, 10054);

  session_.connecting("toc.example", 5190);
  feed(Side::toc, 0, true, frame(2, "ERROR:980"), 4);
  session_.ended(Side::toc, 0, Ending::by_program, 0);
  session_.connecting("toc.example", 5190);
  session_.ended(Side::toc, 0, Ending::by_peer, 0);
  session_.connecting("toc.example", 5190);
  session_.ended(Side::toc, 0, Ending::by_program, 0);
  session_.connect_failed(10061);
  session_.stopped_listening(6667);

  const std::string expected[] = {
      "listening for the IRC client on port 6667",
      "IRC client connected from 127.0.0.1",
      "IRC client from 127.0.0.1 registered as joe",
      "refused an IRC client from 127.0.0.1: another client is connected",
      "refused an IRC client from 10.1.2.3: only 127.0.0.1 may connect",
      "IRC client from 127.0.0.1 disconnected: the connection was reset (10054)",
      "TOC connection ended: the server refused the sign-on (ERROR:980)",
      "TOC connection ended: the server closed the connection",
      "TOC connection ended: closed by the gateway",
      "cannot connect to the TOC server: the connection was refused (10061)",
      "stopped listening on port 6667",
  };
  const std::string log = text();
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found;
  }
  // Every line starts with the time: "2026-05-01 14:03:07.250 ".
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_GE(line.size(), 24u) << line;
    EXPECT_TRUE(line[4] == '-' && line[10] == ' ' && line[13] == ':' && line[19] == '.' && line[23] == ' ') << line;
  }
}

// Each key of the library's own list, in its section, with a value of its kind, passes
// without a word; the same key in the other section does not.
TEST(SettingsCheck, KnowsEveryKeyTheLibraryReads) {
  char name[] = "/tmp/gatelink-ini-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string path = name;
  for (const auto& known : settings::kKnownKeys) {
    SCOPED_TRACE(known.key);
    const std::string other = std::string(known.section) == settings::kSection ? "Account" : "Settings";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << "[" << known.section << "]\r\n" << known.key << "=1\r\n[" << other << "]\r\n" << known.key << "=1\r\n";
    }
    EXPECT_EQ(host::check_settings_file(path),
              std::vector<std::string>{path + " line 4: unknown key " + known.key + "; it is not used"});
  }
  std::remove(path.c_str());
}

TEST(SettingsCheck, WarnsOfWhatThePlugInWouldPassOver) {
  char name[] = "/tmp/gatelink-ini-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string path = name;
  {
    std::ofstream out(path, std::ios::binary);
    out << "; comment\r\n[Settings]\r\nEdit1=toc.example\r\nEdit2=51x90\r\nedit3 = 6667\r\nCheckbox1=yes\r\n"
           "Colour=blue\r\n\r\n[account]\r\nScreenName=alice\r\nPassword=not a number\r\nAutoConnect=1\r\n"
           "[Extras]\r\nAnything=1\nCheckbox2=0\r\n[Settings]\r\nCharset=UTF-8\r\nCheckbox2 1\r\n"
           "[Extras]\r\nno equals sign\r\n";
  }
  const std::vector<std::string> expected = {
      path + " line 4: the value of Edit2 is not a number; the default 5190 applies",
      path + " line 6: the value of Checkbox1 is not a number; the default 1 applies",
      path + " line 7: unknown key Colour; it is not used",
      path + " line 13: unknown section [Extras]; its keys are not used",
      path + " line 18: no \"=\" in Checkbox2 1; the line is not used",
      path + " line 19: unknown section [Extras]; its keys are not used",
  };
  EXPECT_EQ(host::check_settings_file(path), expected);

  // A file that is there but cannot be read (a directory stands in for one; root may read
  // any file) is one warning; a missing one none.
  EXPECT_EQ(host::check_settings_file("/tmp/"), std::vector<std::string>{"/tmp/: cannot be read (Is a directory); the defaults apply"});
  std::remove(path.c_str());
  EXPECT_TRUE(host::check_settings_file(path).empty());
}

}  // namespace
