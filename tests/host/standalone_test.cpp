// The Linux program's own side: the log of what the gateway tells it, and the warnings about
// the settings file.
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

  std::string text() { return read_file(path_); }

  std::string path_;
  host::Log log_;
  host::SessionLog session_{log_};
};

// What the gateway tells is shown as told, each line and frame once, with what would steer a
// terminal escaped: C0 controls, and C1 controls in UTF-8 (CSI is C2 9B).
TEST_F(SessionLogTest, ShowsLinesAndFramesAsToldWithControlsEscaped) {
  session_.accepting(1, "127.0.0.1");
  session_.accept_done(1);
  session_.irc_line(1, true, "PRIVMSG #CONTACT_LIST :CONNECT alice ***");
  session_.irc_line(1, false, ":Gatelink 003 joe :Welcome");
  session_.connecting("127.0.0.1", 5190);
  session_.toc_frame(false, 0, 0, "FLAPON");
  session_.signing_on("Alice B");
  session_.toc_frame(false, 1, 258, "aliceb");
  session_.toc_frame(false, 2, 259, "toc_signon login.oscar.aol.com 5190 aliceb *** english");
  session_.toc_frame(true, 2, 7,
                     "IM_IN:bob:F:a\xc2\x9b"
                     "31mred\x1b[0m \xc2\xa0ok");
  session_.toc_frame(true, 2, 8, "SIGN_ON:TOC1.0");
  session_.toc_frame(true, 4, 9, "");
  session_.ended(Side::toc, 0, Ending::by_program, 0);
  session_.irc_line(1, true, std::string(20000, 'x'));
  const std::string log = text();
  for (const char* wanted : {
           "IRC client connected from 127.0.0.1",
           "irc <- PRIVMSG #CONTACT_LIST :CONNECT alice ***",
           "irc -> :Gatelink 003 joe :Welcome",
           "IRC client from 127.0.0.1 registered as joe",
           "toc -> FLAPON",
           "signing on as Alice B",
           "toc -> SIGNON 1 seq 258: aliceb",
           "toc -> DATA 2 seq 259: toc_signon login.oscar.aol.com 5190 aliceb *** english",
           // The no-break space (C2 A0) is text and stays.
           "toc <- DATA 2 seq 7: IM_IN:bob:F:a\\xc2\\x9b31mred\\x1b[0m \xc2\xa0ok",
           "signed on to AIM as Alice B",
           "TOC connection ended: the server signed this connection off",
           "irc <- "
           "xxxxxxxx",
       })
    EXPECT_NE(log.find(wanted), std::string::npos) << wanted << "\n" << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("\xc2\x9b"), std::string::npos);
  // A line too long to read is cut, and says how long it was.
  EXPECT_NE(log.find("... (20000 bytes)"), std::string::npos) << log;
  EXPECT_EQ(log.find(std::string(16 * 1024 + 1, 'x')), std::string::npos);
}

TEST_F(SessionLogTest, RefusedClientsAndTheEndsOfConnectionsSayWhy) {
  session_.listening(6667);
  session_.accepting(1, "127.0.0.1");
  session_.accept_done(1);
  session_.irc_line(1, false, ":Gatelink 003 joe :Welcome");
  session_.accepting(2, "127.0.0.1");
  session_.irc_verdict(2, true, "another client is connected");
  session_.ended(Side::irc, 2, Ending::by_program, 0);
  session_.accept_done(2);
  session_.accepting(3, "10.1.2.3");
  session_.irc_verdict(3, true, "only 127.0.0.1 may connect");
  session_.ended(Side::irc, 3, Ending::by_program, 0);
  session_.accept_done(3);
  session_.accepting(4, "127.0.0.1");
  session_.irc_verdict(4, true, "only the user who runs the gateway may connect (uid 65534)");
  session_.ended(Side::irc, 4, Ending::by_program, 0);
  session_.accept_done(4);
  session_.ended(Side::irc, 1, Ending::failed, 10054);

  session_.connecting("toc.example", 5190);
  session_.toc_frame(true, 2, 1, "ERROR:980");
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
      "refused an IRC client from 127.0.0.1: only the user who runs the gateway may connect (uid "
      "65534)",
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
    EXPECT_TRUE(line[4] == '-' && line[10] == ' ' && line[13] == ':' && line[19] == '.' &&
                line[23] == ' ')
        << line;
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
    const std::string other =
        std::string(known.section) == settings::kSection ? "Account" : "Settings";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << "[" << known.section << "]\r\n"
          << known.key << "=1\r\n[" << other << "]\r\n"
          << known.key << "=1\r\n";
    }
    EXPECT_EQ(
        host::check_settings_file(path),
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
    out << "; comment\r\n[Settings]\r\nEdit1=toc.example\r\nEdit2=51x90\r\nedit3 = "
           "6667\r\nCheckbox1=yes\r\n"
           "Colour=blue\r\nAllowOtherUsers=yes\r\nIrcPassword=open "
           "sesame\r\n\r\n[account]\r\nScreenName=alice\r\nPassword=not a "
           "number\r\nAutoConnect=1\r\n"
           "[Extras]\r\nAnything=1\nCheckbox2=0\r\n[Settings]\r\nCharset=UTF-8\r\nCheckbox2 1\r\n"
           "[Extras]\r\nno equals sign\r\n";
  }
  const std::vector<std::string> expected = {
      path + " line 4: the value of Edit2 is not a number; the default 5190 applies",
      path + " line 6: the value of Checkbox1 is not a number; the default 1 applies",
      path + " line 7: unknown key Colour; it is not used",
      path + " line 8: the value of AllowOtherUsers is not a number; the default 0 applies",
      path + " line 15: unknown section [Extras]; its keys are not used",
      path + " line 20: no \"=\" in Checkbox2 1; the line is not used",
      path + " line 21: unknown section [Extras]; its keys are not used",
  };
  EXPECT_EQ(host::check_settings_file(path), expected);

  // A file that is there but cannot be read (a directory stands in for one; root may read
  // any file) is one warning; a missing one none.
  EXPECT_EQ(host::check_settings_file("/tmp/"),
            std::vector<std::string>{"/tmp/: cannot be read (Is a directory); the defaults apply"});
  std::remove(path.c_str());
  EXPECT_TRUE(host::check_settings_file(path).empty());
}

// The idle time and the profile are keys the plug-in reads; the idle time is a number.
TEST(SettingsCheck, KnowsIdleMinutesAndProfile) {
  char name[] = "/tmp/gatelink-ini-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string path = name;
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Settings]\r\nIdleMinutes=5\r\nProfile=<b>Hi</b> {there}\r\nidleminutes=soon\r\n";
  }
  EXPECT_EQ(host::check_settings_file(path),
            std::vector<std::string>{path + " line 4: the value of IdleMinutes is not a number; "
                                            "the default 10 applies"});
  std::remove(path.c_str());
}

}  // namespace
