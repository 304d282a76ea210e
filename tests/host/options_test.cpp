// The host program's command line.
#include "host/options.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::Step;

const host::Defaults kDefaults{"/home/joe/.config/gatelink/", "/opt/gl/libgatelink.so"};

std::vector<Step> standard_steps() { return {Step{"load"}, Step{"initialLoad"}, Step{"start"}}; }

TEST(HostOptions, DefaultsAndGivenValues) {
  const auto defaults = host::parse_options({}, kDefaults);
  EXPECT_EQ(defaults.settings_dir, kDefaults.settings_dir);
  EXPECT_EQ(defaults.plugin_path, kDefaults.plugin_path);
  EXPECT_EQ(defaults.steps, standard_steps());
  EXPECT_FALSE(defaults.help || defaults.show_prefs || defaults.trace_requests);

  const auto given =
      host::parse_options({"--plugin", "/x/lib.so", "--settings-dir", "/cfg/", "--show-prefs",
                           "--trace-requests", "--events", "start,load"},
                          kDefaults);
  EXPECT_EQ(given.settings_dir, "/cfg/");
  EXPECT_EQ(given.plugin_path, "/x/lib.so");
  EXPECT_TRUE(given.show_prefs);
  EXPECT_TRUE(given.trace_requests);
  EXPECT_EQ(given.steps, (std::vector<Step>{Step{"start"}, Step{"load"}}));
  EXPECT_TRUE(host::parse_options({"--help"}, kDefaults).help);
  EXPECT_TRUE(host::parse_options({"-h"}, kDefaults).help);
}

TEST(HostOptions, AGivenSettingsDirectoryGetsTheSeparatorTheFileNameNeeds) {
#if defined(_WIN32)
  EXPECT_EQ(host::parse_options({"--settings-dir", "C:\\cfg"}, kDefaults).settings_dir,
            "C:\\cfg\\");
  EXPECT_EQ(host::parse_options({"--settings-dir", "C:\\cfg\\"}, kDefaults).settings_dir,
            "C:\\cfg\\");
  EXPECT_EQ(host::parse_options({"--settings-dir", "C:/cfg/"}, kDefaults).settings_dir, "C:/cfg/");
#else
  EXPECT_EQ(host::parse_options({"--settings-dir", "/cfg"}, kDefaults).settings_dir, "/cfg/");
  EXPECT_EQ(host::parse_options({"--settings-dir", "/cfg/"}, kDefaults).settings_dir, "/cfg/");
  // A backslash is part of a posix file name.
  EXPECT_EQ(host::parse_options({"--settings-dir", "/cfg\\"}, kDefaults).settings_dir, "/cfg\\/");
#endif
}

TEST(HostOptions, EventListsWithPumps) {
  struct Case {
    const char* list;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"pump:300,start,load,initialLoad,start",
       {Step{"", 300}, Step{"start"}, Step{"load"}, Step{"initialLoad"}, Step{"start"}}},
      {"load", {Step{"load"}}},
      {"pump:0,stop,unload,pump:4294967295",
       {Step{"", 0}, Step{"stop"}, Step{"unload"}, Step{"", 4294967295u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(host::parse_steps(c.list), c.steps);
  }
}

TEST(HostOptions, UnknownOrIncompleteOptionsAndBadEventListsAreRefused) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--settings-dir"},
           {"--plugin"},
           {"--events"},
           {"--quiet"},
           {"extra"},
           {"--events", ""},
           {"--events", "load,"},
           {"--events", ",load"},
           {"--events", "load,,start"},
           {"--events", "Load"},  // the plug-in compares names exactly
           {"--events", "prefsShow"},
           {"--events", "pump:"},
           {"--events", "pump:-1"},
           {"--events", "pump:12x"},
           {"--events", "pump:4294967296"},
           {"--events", "pump: 5"}}) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : std::string()));
    EXPECT_THROW(host::parse_options(args, kDefaults), std::invalid_argument);
  }
}

#if !defined(_WIN32)
TEST(HostOptions, ThisRunsValuesAndTheLog) {
  const auto none = host::parse_options({}, kDefaults);
  EXPECT_FALSE(none.irc_port || none.toc_port || none.no_listen || none.version);
  EXPECT_EQ(none.toc_host, "");
  EXPECT_EQ(none.verbosity, 0);

  const auto given =
      host::parse_options({"--irc-port", "7000", "--toc-host", "toc.example", "--toc-port", "1",
                           "--no-listen", "-v", "--verbose", "--log-file", "/tmp/x.log"},
                          kDefaults);
  EXPECT_EQ(given.irc_port, 7000);
  EXPECT_EQ(given.toc_host, "toc.example");
  EXPECT_EQ(given.toc_port, 1);
  EXPECT_TRUE(given.no_listen);
  EXPECT_EQ(given.verbosity, 2);
  EXPECT_EQ(given.log_file, "/tmp/x.log");
  EXPECT_EQ(host::parse_options({"-vv"}, kDefaults).verbosity, 2);
  EXPECT_EQ(host::parse_options({"-vvv", "-v"}, kDefaults).verbosity, 4);
  // A log file without -v still tells what happens.
  EXPECT_EQ(host::parse_options({"--log-file", "/tmp/x.log"}, kDefaults).verbosity, 1);
  EXPECT_TRUE(host::parse_options({"--version"}, kDefaults).version);

  for (const auto& args : std::vector<std::vector<std::string>>{{"--irc-port"},
                                                                {"--irc-port", "0"},
                                                                {"--irc-port", "65536"},
                                                                {"--irc-port", "66x"},
                                                                {"--irc-port", "-1"},
                                                                {"--irc-port", ""},
                                                                {"--toc-port", "abc"},
                                                                {"--toc-host", ""},
                                                                {"--toc-host"},
                                                                {"--log-file"},
                                                                {"--log-file", ""},
                                                                {"-vx"}}) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : std::string()));
    EXPECT_THROW(host::parse_options(args, kDefaults), std::invalid_argument);
  }
}
#endif

}  // namespace
