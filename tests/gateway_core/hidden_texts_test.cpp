#include <gtest/gtest.h>

#include <string>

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

TEST(HiddenTexts, HaveTheirLengthsAndNoPlainCopy) {
  struct Case {
    const std::string& scrambled;
    std::size_t length;
  };
  const Case cases[] = {{hidden::k_identity_1, 16},     {hidden::k_version_text, 4},
                        {hidden::k_identity_2, 21},     {hidden::k_identity_3, 38},
                        {hidden::k_page_short_text, 24}, {hidden::k_page_long_text, 60},
                        {hidden::k_page_name, 9},       {hidden::k_reply_004_text, 17}};
  for (const auto& c : cases) {
    const std::string plain = unscramble(c.scrambled);
    EXPECT_EQ(plain.size(), c.length) << plain;
    EXPECT_NE(plain, c.scrambled);
    for (char ch : plain) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << plain;
  }
  EXPECT_EQ(unscramble(TGateway().irc.hidden_version), unscramble(hidden::k_version_text));
}

}  // namespace
