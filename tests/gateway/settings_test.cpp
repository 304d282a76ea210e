// GATELINK.INI: what a load puts into the gateway's settings and the sockets, and what a save
// writes.
#include "gateway/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugin/plugin.h"
#include "tests/gateway/started_gateway.h"

namespace gateway_test {
namespace {

using Settings = StartedGateway;

std::string ini(const std::string& body) { return "[Settings]\r\n" + body; }

TEST_F(Settings, WithoutAFileEverySettingTakesItsDefaultAndNoFileIsMade) {
  first_tick();
  EXPECT_EQ(gw.config.toc_host, "localhost");
  EXPECT_EQ(gw.config.toc_port, "5190");
  EXPECT_EQ(gw.config.irc_port, "6667");
  EXPECT_TRUE(gw.config.proxy_on);
  EXPECT_TRUE(gw.config.tray_alerts);
  EXPECT_EQ(gw.toc.toc_socket->host(), "localhost");
  EXPECT_EQ(gw.toc.toc_socket->port(), 5190);
  EXPECT_EQ(gw.irc.irc_listener->port(), 6667);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_FALSE(sim.has_ini_file(kSettingsFile));
  EXPECT_TRUE(sim.errors().empty());
}

TEST_F(Settings, AWrittenFileFillsThePageAndReachesTheSockets) {
  sim.set_ini_file(kSettingsFile, ini("Edit1=toc.example.net\r\nEdit2=9898\r\nEdit3=7000\r\n"
                                      "Checkbox1=1\r\nCheckbox2=0\r\n"));
  // Another directory's file and another section are not read.
  sim.set_ini_file("/home/joe/GATELINK.INI", ini("Edit3=1111\r\n"));
  first_tick();
  EXPECT_EQ(settings::file_path(), kSettingsDir + "GATELINK.INI");
  EXPECT_EQ(gw.config.toc_host, "toc.example.net");
  EXPECT_EQ(gw.config.toc_port, "9898");
  EXPECT_EQ(gw.config.irc_port, "7000");
  EXPECT_FALSE(gw.config.tray_alerts);
  EXPECT_EQ(gw.toc.toc_socket->host(), "toc.example.net");
  EXPECT_EQ(gw.toc.toc_socket->port(), 9898);
  EXPECT_EQ(gw.irc.irc_listener->port(), 7000);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().port(), 7000);
}

TEST_F(Settings, TheFileNameIsAppendedToTheSettingsDirectoryAsItIs) {
  // The directory the host names ends with its separator; none is added when it does not.
  plugin_instance->info.settings_dir = "/home/joe/cfg";
  sim.set_ini_file("/home/joe/cfgGATELINK.INI", ini("Edit3=7123\r\n"));
  sim.set_ini_file("/home/joe/cfg/GATELINK.INI", ini("Edit3=7124\r\n"));
  first_tick();
  EXPECT_EQ(settings::file_path(), "/home/joe/cfgGATELINK.INI");
  EXPECT_EQ(gw.config.irc_port, "7123");
  EXPECT_EQ(irc().port(), 7123);
  save_settings(gw);
  EXPECT_EQ(sim.ini_file("/home/joe/cfg/GATELINK.INI"), ini("Edit3=7124\r\n"));
  EXPECT_FALSE(sim.has_ini_file(kSettingsFile));
}

TEST_F(Settings, APortThatIsNotANumberFallsBackToItsDefaultWhileTheFieldKeepsTheText) {
  const struct {
    const char* text;
    std::optional<int> port;  // empty: the default
  } cases[] = {{"abc", {}},         {"", {}},       {"12x", {}},     {"0x10", {}}, {"+-5", {}},
               {"99999999999", {}}, {"7001", 7001}, {"+7002", 7002}, {"-1", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(settings::parse_int(c.text), c.port);
  }
  sim.set_ini_file(kSettingsFile, ini("Edit2=51x90\r\nEdit3=abc\r\n"));
  first_tick();
  EXPECT_EQ(gw.config.toc_port, "51x90");
  EXPECT_EQ(gw.config.irc_port, "abc");
  EXPECT_EQ(gw.toc.toc_socket->port(), 5190);
  EXPECT_EQ(gw.irc.irc_listener->port(), 6667);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
}

TEST_F(Settings, SwitchesAreReadAsIntegers) {
  const struct {
    const char* value;
    bool checked;
  } cases[] = {{"1", true}, {"0", false}, {"5", true}, {"-1", true}, {"yes", true}, {"", true}};
  first_tick();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    sim.set_ini_file(kSettingsFile, ini(std::string("Checkbox2=") + c.value + "\r\n"));
    set_tray_alerts(gw, !c.checked);
    reset();
    EXPECT_EQ(gw.config.tray_alerts, c.checked);
  }
}

TEST_F(Settings, SaveWritesTheFieldsAsTheyStandAndAppliesNothingUntilReset) {
  first_tick();
  settings edited = gw.config;
  edited.toc_host = "";
  edited.toc_port = "5191";
  edited.irc_port = "7000";
  set_tray_alerts(gw, !gw.config.tray_alerts);  // unticked
  save_settings(gw, edited);
  EXPECT_EQ(sim.ini_file(kSettingsFile),
            ini("Edit1=\r\nEdit2=5191\r\nEdit3=7000\r\nCheckbox1=1\r\nCheckbox2=0\r\n"));
  EXPECT_EQ(gw.toc.toc_socket->host(), "localhost");
  EXPECT_EQ(gw.irc.irc_listener->port(), 6667);

  // Reset with the listener open: its port cannot change, so the default is kept.
  reset();
  EXPECT_EQ(gw.config.toc_host, "");  // an empty value, not the default
  EXPECT_EQ(gw.config.irc_port, "7000");
  EXPECT_EQ(gw.toc.toc_socket->host(), "");
  EXPECT_EQ(gw.toc.toc_socket->port(), 5191);
  EXPECT_EQ(gw.irc.irc_listener->port(), 6667);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_TRUE(sim.errors().empty());

  // With the switch off, Reset applies the port and ticks the switch again, which opens the
  // listener there.
  toggle_proxy();
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  reset();
  EXPECT_TRUE(gw.config.proxy_on);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.irc.irc_listener->port(), 7000);
  EXPECT_EQ(irc().port(), 7000);
}

TEST_F(Settings, ResetWithTheSwitchStoredOffLeavesAClosedListenerClosed) {
  sim.set_ini_file(kSettingsFile, ini("Checkbox1=0\r\n"));
  first_tick();
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  reset();
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().open_count(), 0);
}

TEST_F(Settings, ResetWhileConnectedToTocStopsAtTheRefusedHost) {
  first_tick();
  auto& client = registered_client();
  sign_on(client);
  sim.set_ini_file(kSettingsFile,
                   ini("Edit1=elsewhere\r\nEdit2=6000\r\nCheckbox1=0\r\nCheckbox2=0\r\n"));
  reset();
  // "Systray Alerts" and the fields are filled, the host is refused, and nothing after it
  // happens.
  EXPECT_FALSE(gw.config.tray_alerts);
  EXPECT_EQ(gw.config.toc_host, "elsewhere");
  EXPECT_EQ(gw.config.toc_port, "6000");
  EXPECT_EQ(gw.config.irc_port, "6667");
  EXPECT_EQ(sim.take_errors().size(), 1u);
  EXPECT_EQ(gw.toc.toc_socket->host(), "localhost");
  EXPECT_EQ(gw.toc.toc_socket->port(), 5190);
  EXPECT_TRUE(gw.config.proxy_on);
  EXPECT_TRUE(gw.toc.toc_socket->active());
  EXPECT_TRUE(client.open());
}

TEST_F(Settings, ResetWhileConnectedFallsBackFromARefusedTocPortAndGoesOn) {
  first_tick();
  auto& client = registered_client();
  sign_on(client);
  // Nothing differs from what is applied: the switch keeps its state and its handler stays
  // out, so both connections live on.
  reset();
  EXPECT_TRUE(client.open());
  EXPECT_TRUE(gw.toc.toc_socket->active());
  EXPECT_EQ(irc().open_count(), 1);

  // The open TOC socket refuses 6000 but takes the default it already has; the load goes on
  // to the switch, whose handler then ends both sides.
  sim.set_ini_file(kSettingsFile, ini("Edit2=6000\r\nCheckbox1=0\r\n"));
  reset();
  EXPECT_TRUE(sim.errors().empty());
  EXPECT_EQ(gw.config.toc_port, "6000");
  EXPECT_EQ(gw.toc.toc_socket->port(), 5190);
  EXPECT_FALSE(gw.config.proxy_on);
  EXPECT_FALSE(gw.toc.toc_socket->active());
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_TRUE(client.closed());
}

TEST_F(Settings, ARefusedDefaultLocalPortEndsTheLoadBeforeTheSwitch) {
  sim.set_ini_file(kSettingsFile, ini("Edit3=7000\r\n"));
  first_tick();
  ASSERT_EQ(irc().port(), 7000);
  // Neither 8000 nor 6667 is taken by the open listener; the switch is never reached.
  sim.set_ini_file(kSettingsFile, ini("Edit3=8000\r\nCheckbox1=0\r\n"));
  reset();
  EXPECT_EQ(sim.take_errors().size(), 1u);
  EXPECT_EQ(gw.config.irc_port, "8000");
  EXPECT_EQ(gw.irc.irc_listener->port(), 7000);
  EXPECT_TRUE(gw.config.proxy_on);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(irc().open_count(), 1);
}

// The user learns of a refused save on the page itself; the file keeps its old content, and
// nothing else happens: no error escapes, no tray alert, no change to the sockets.
TEST_F(Settings, ASaveThatCannotBeWrittenSaysSoOnThePageAndKeepsTheOldFile) {
  const std::string old_file = ini("Edit1=old.example.net\r\nEdit3=7000\r\nCheckbox2=1\r\n");
  sim.set_ini_file(kSettingsFile, old_file);
  first_tick();
  const std::string label_before = gw.status_line.shown();
  const std::size_t alerts_before = tray_alerts().size();
  settings edited = gw.config;
  edited.toc_host = "new.example.net";
  sim.fail_ini_writes(true);
  save_settings(gw, edited);
  EXPECT_TRUE(sim.take_errors().empty());
  EXPECT_EQ(sim.ini_file(kSettingsFile), old_file);
  EXPECT_EQ(gw.status_line.shown(),
            "Settings not saved: cannot write the settings file " + kSettingsFile);
  EXPECT_NE(gw.status_line.shown(), label_before);
  EXPECT_EQ(tray_alerts().size(), alerts_before);
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.irc.irc_listener->port(), 7000);

  // Once the file can be written again, the same save writes the working copy.
  sim.fail_ini_writes(false);
  save_settings(gw);
  EXPECT_TRUE(sim.take_errors().empty());
  EXPECT_EQ(
      sim.ini_file(kSettingsFile),
      ini("Edit1=new.example.net\r\nEdit3=7000\r\nCheckbox2=1\r\nEdit2=5190\r\nCheckbox1=1\r\n"));
}

TEST_F(Settings, ARefusedSaveWithoutAFileMakesNone) {
  first_tick();
  sim.fail_ini_writes(true);
  save_settings(gw);
  EXPECT_TRUE(sim.take_errors().empty());
  EXPECT_FALSE(sim.has_ini_file(kSettingsFile));
  EXPECT_EQ(gw.status_line.shown().rfind("Settings not saved: ", 0), 0u) << gw.status_line.shown();
}

// Charset says what the IRC client's text is in; only UTF-8 (in any case, with or without the
// dash) turns the conversion on. The page has no field for it, so Save leaves it in the file.
TEST_F(Settings, CharsetTurnsTheConversionOnForUtf8OnlyAndSaveKeepsIt) {
  struct Case {
    const char* line;
    bool utf8;
  };
#if defined(_WIN32)
  constexpr bool kWithoutTheKey = false;  // the messenger's component writes the ANSI code page
#else
  constexpr bool kWithoutTheKey = true;  // every Linux IRC client writes UTF-8
#endif
  for (const Case c : {Case{"", kWithoutTheKey}, Case{"Charset=\r\n", false},
                       Case{"Charset=UTF-8\r\n", true}, Case{"Charset=utf8\r\n", true},
                       Case{"Charset=latin1\r\n", false}, Case{"Charset=UTF-16\r\n", false}}) {
    sim.set_ini_file(kSettingsFile, ini(std::string("Edit3=6667\r\n") + c.line));
    gw.toc.text_in_utf8 = !c.utf8;
    reset();
    EXPECT_EQ(gw.toc.text_in_utf8, c.utf8) << c.line;
  }
  sim.set_ini_file(kSettingsFile, ini("Charset=UTF-8\r\n"));
  first_tick();
  save_settings(gw);
  EXPECT_EQ(sim.ini_file(kSettingsFile),
            ini("Charset=UTF-8\r\nEdit1=localhost\r\nEdit2=5190\r\nEdit3=6667\r\nCheckbox1=1\r\n"
                "Checkbox2=1\r\n"));
  reset();
  EXPECT_TRUE(gw.toc.text_in_utf8);
}

// Who may connect: read at each load, kept in the file by Save, and a client of another
// user is served only as they say.
TEST_F(Settings, AllowOtherUsersAndIrcPasswordAreReadAndSaveKeepsThem) {
  struct Case {
    const char* lines;
    bool allow_other_users;
    const char* password;
  };
  for (const Case c :
       {Case{"", false, ""}, Case{"AllowOtherUsers=1\r\n", true, ""},
        Case{"AllowOtherUsers=0\r\nIrcPassword=open sesame\r\n", false, "open sesame"},
        Case{"AllowOtherUsers=yes\r\n", false, ""}}) {
    sim.set_ini_file(kSettingsFile, ini(std::string("Edit3=6667\r\n") + c.lines));
    gw.irc.allow_other_users = !c.allow_other_users;
    gw.irc.irc_password = "left over";
    load_settings(gw);
    EXPECT_EQ(gw.irc.allow_other_users, c.allow_other_users) << c.lines;
    EXPECT_EQ(gw.irc.irc_password, c.password) << c.lines;
  }
  sim.set_ini_file(kSettingsFile, ini("AllowOtherUsers=1\r\nIrcPassword=pw\r\n"));
  first_tick();
  save_settings(gw);
  EXPECT_EQ(
      sim.ini_file(kSettingsFile),
      ini("AllowOtherUsers=1\r\nIrcPassword=pw\r\nEdit1=localhost\r\nEdit2=5190\r\nEdit3=6667\r\n"
          "Checkbox1=1\r\nCheckbox2=1\r\n"));
}

}  // namespace
}  // namespace gateway_test
