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

  const auto given = host::parse_options({"--plugin", "/x/lib.so", "--settings-dir", "/cfg/", "--show-prefs",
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
  EXPECT_EQ(host::parse_options({"--settings-dir", "C:\\cfg"}, kDefaults).settings_dir, "C:\\cfg\\");
  EXPECT_EQ(host::parse_options({"--settings-dir", "C:\\cfg\\"}, kDefaults).settings_dir, "C:\\cfg\\");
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
      {"pump:0,stop,unload,pump:4294967295", {Step{"", 0}, Step{"stop"}, Step{"unload"}, Step{"", 4294967295u}}},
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
           {"--verbose"},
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

}  // namespace
