#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gatelink_version.h"
#include "gateway/gateway.h"
#include "gateway/hidden_texts.h"

namespace {

TEST(Unscramble, IsItsOwnInverseAndKeepsTheLength) {
  std::string every_byte;
  for (int i = 0; i < 600; ++i) every_byte.push_back(static_cast<char>(i * 7));
  for (const std::string& text : {std::string(), std::string("a"), every_byte}) {
    const std::string scrambled = unscramble(text);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_EQ(unscramble(scrambled), text);
  }
}

TEST(Unscramble, UsesOnlyTheLowByteOfThePosition) {
  // Position 256 XORs with 0, position 257 with 1.
  std::string text(257, 'A');
  const std::string out = unscramble(text);
  EXPECT_EQ(out[0], 'A' ^ 1);
  EXPECT_EQ(out[255], 'A');
  EXPECT_EQ(out[256], 'A' ^ 1);
}

TEST(Unscramble, TakesBackWhatWasScrambledWhileCompiling) {
  EXPECT_EQ(unscramble(scrambled_literal("").text()), "");
  EXPECT_EQ(unscramble(scrambled_literal("Gatelink").text()), "Gatelink");
  EXPECT_EQ(scrambled_literal("ab").text(), std::string({'a' ^ 1, 'b' ^ 2}));
}

struct HiddenText {
  const std::string& scrambled;
  std::string plain;
  // Also written plainly elsewhere in the module (the tray alert's title, the TOC sign-on's
  // version), so that only its decoding is checked here.
  bool plain_elsewhere = false;
};

const HiddenText kHiddenTexts[] = {
    {hidden::k_identity_1, "Gatelink TOC-IRC"},
    {hidden::k_version_text, GATELINK_VERSION, true},
    {hidden::k_identity_2, "IRC to AIM TOC bridge"},
    {hidden::k_identity_3, "Reach AIM buddies over TOC through IRC"},
    {hidden::k_page_short_text, "Gatelink AIM TOC gateway"},
    {hidden::k_page_long_text, "The local IRC server, the TOC host and port, and tray alerts"},
    {hidden::k_page_name, "Gate-link", true},
    {hidden::k_reply_004_text, "Gatelink-TOC-" GATELINK_VERSION},
};

TEST(HiddenTexts, TurnBackIntoTheirTexts) {
  for (const auto& c : kHiddenTexts) EXPECT_EQ(unscramble(c.scrambled), c.plain);
  EXPECT_EQ(unscramble(TGateway().irc.hidden_version), GATELINK_VERSION);
}

#ifdef GATELINK_MODULE_FILE
// The library the host loads holds the scrambled texts only.
TEST(HiddenTexts, HaveNoPlainCopyInTheModule) {
  std::ifstream file(GATELINK_MODULE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << GATELINK_MODULE_FILE;
  const std::string module{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_NE(module.find("plugin_main"), std::string::npos)
      << "not the plug-in: " << GATELINK_MODULE_FILE;
  for (const auto& c : kHiddenTexts) {
    if (!c.plain_elsewhere) {
      EXPECT_EQ(module.find(c.plain), std::string::npos) << c.plain;
    }
  }
}
#endif

}  // namespace
