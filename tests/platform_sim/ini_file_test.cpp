// The sim's INI files live in memory, one text per path. What they do through the Platform
// interface is the contract suite's (tests/platform_contract, run on sim too); here are the
// sim's own handles on them: a file set or removed by the test, and a write made to fail.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/sim/sim_platform.h"

namespace {

using platform::sim::SimPlatform;

TEST(SimIniFiles, ReadAndWriteThroughThePlatformInterface) {
  SimPlatform sim;
  platform::Platform& p = sim;
  const std::string path = "/settings/GATELINK.INI";

  EXPECT_EQ(p.ini().read(path, "Settings", "Edit3", "6667  "), "6667");
  EXPECT_FALSE(sim.has_ini_file(path)) << "reading never creates the file";

  sim.set_ini_file(path, "; mine\n[settings]\nEDIT1 = 'toc.example.net'\n\n[Other]\nx=1\n");
  EXPECT_EQ(p.ini().read(path, "Settings", "Edit1", "dflt"), "toc.example.net");
  EXPECT_EQ(p.ini().read(path, "Settings", "Edit2", "5190"), "5190");
  EXPECT_EQ(p.ini().read("/elsewhere/GATELINK.INI", "Settings", "Edit1", "dflt"), "dflt");

  p.ini().write(path, "Settings", "edit1", "localhost");
  p.ini().write(path, "Settings", "Edit2", "5191");
  EXPECT_EQ(sim.ini_file(path),
            "; mine\n[settings]\nEDIT1=localhost\nEdit2=5191\n\n[Other]\nx=1\n");
  EXPECT_FALSE(sim.has_ini_file("/elsewhere/GATELINK.INI"));

  sim.fail_ini_writes(true);
  EXPECT_THROW(p.ini().write(path, "Settings", "Edit2", "1"), std::runtime_error);
  EXPECT_EQ(p.ini().read(path, "Settings", "Edit2", "dflt"), "5191");
  sim.fail_ini_writes(false);

  sim.remove_ini_file(path);
  EXPECT_EQ(p.ini().read(path, "Settings", "Edit2", "dflt"), "dflt");
  p.ini().write(path, "Settings", "Edit2", "5192");
  EXPECT_EQ(sim.ini_file(path), "[Settings]\r\nEdit2=5192\r\n");
}

}  // namespace
