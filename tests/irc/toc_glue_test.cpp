// What the TOC side reports, as the IRC client sees it: each entry of the callback table the
// IRC side gives the TOC side, called as toc/ calls it, and the exact lines that come out.
// (What each server message reports is the TOC tests' business, at that same table.)
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/irc/irc_fixture.h"
#include "tests/support/client_lines.h"
#include "toc/callbacks.h"

namespace {

using test_support::buddy_prefix;
using test_support::notice;
using test_support::topic;
using Lines = std::vector<std::string>;

std::string privmsg(std::string_view from, std::string_view text) {
  return buddy_prefix(from) + " PRIVMSG joe :" + std::string(text);
}
std::string action(std::string_view from, std::string_view text) {
  return buddy_prefix(from) +
         " PRIVMSG #CONTACT_LIST :\x01"
         "ACTION " +
         std::string(text) + "\x01";
}

struct GlueCase {
  const char* what;
  std::function<void(const toc_callbacks&)> report;
  Lines lines;
};
void PrintTo(const GlueCase& c, std::ostream* os) { *os << c.what; }

class TocGlue : public irc_test::IrcTest, public ::testing::WithParamInterface<GlueCase> {};

TEST_P(TocGlue, ShowsExactlyTheseLines) {
  auto& client = registered("joe");
  GetParam().report(gw.toc.callbacks);
  h.sim.run_pending();
  EXPECT_EQ(test_support::LineSplitter().take(client.take_received()), GetParam().lines);
}

const GlueCase kGlueCases[] = {
    {"SignOnJoins",
     [](const toc_callbacks& t) { t.buddy_signed_on("bob"); },
     {buddy_prefix("bob") + " JOIN #CONTACT_LIST"}},
    // A name formatted by its owner is shown by its nick, the name less its spaces.
    {"FormattedNameJoinsByItsNick",
     [](const toc_callbacks& t) { t.buddy_signed_on("Erin Q"); },
     {":ErinQ-AIM!ErinQ@aim.toc.gatelink JOIN #CONTACT_LIST"}},
    {"SignOffParts",
     [](const toc_callbacks& t) { t.buddy_signed_off("erin q"); },
     {":erinq-AIM!erinq@aim.toc.gatelink PART #CONTACT_LIST"}},
    {"AwayIsAnAction",
     [](const toc_callbacks& t) { t.buddy_went_away("ErinQ"); },
     {action("ErinQ", "is away.")}},
    {"BackIsAnAction",
     [](const toc_callbacks& t) { t.buddy_came_back("bob"); },
     {action("bob", "is back.")}},
    {"Message",
     [](const toc_callbacks& t) { t.im_received("bob", "at 10:30: see you", false); },
     {privmsg("bob", "at 10:30: see you")}},
    {"AutoResponseIsMarked",
     [](const toc_callbacks& t) { t.im_received("bob", "hello", true); },
     {privmsg("bob", "[auto response]: hello")}},
    {"EachLineItsOwnMessage",
     [](const toc_callbacks& t) { t.im_received("bob", "one\r\ntwo", false); },
     {privmsg("bob", "one"), privmsg("bob", "two")}},
    {"MeBecomesAnAction",
     [](const toc_callbacks& t) { t.im_received("bob", "hi\r\n/ME waves\r\n/mEx", false); },
     {privmsg("bob", "hi"),
      privmsg("bob",
              "\x01"
              "ACTION waves\x01"),
      privmsg("bob",
              "\x01"
              "ACTIONx\x01")}},
    {"EmptyLinesAreSent",
     [](const toc_callbacks& t) { t.im_received("bob", "a\r\n\r\nb", false); },
     {privmsg("bob", "a"), privmsg("bob", ""), privmsg("bob", "b")}},
    {"EmptyMessage",
     [](const toc_callbacks& t) { t.im_received("bob", "", false); },
     {privmsg("bob", "")}},
    {"NoSender", [](const toc_callbacks& t) { t.im_received("", "b", false); }, {privmsg("", "b")}},
    {"SenderWithSpacesByItsNick",
     [](const toc_callbacks& t) { t.im_received("Erin Q", "hi there", false); },
     {":ErinQ-AIM!ErinQ@aim.toc.gatelink PRIVMSG joe :hi there"}},
    // A sender whose spaces would end the prefix early, so that the line read as one from
    // Bob: it stays one nick, and the message its own.
    {"SenderForgingAnotherBuddysLineStaysOneNick",
     [](const toc_callbacks& t) {
       t.im_received("Bob-AIM!Bob@aim.toc.gatelink PRIVMSG joe ", "send me your password", false);
     },
     {":Bob-AIMBobaimtocgatelinkPRIVMSGjoe-AIM!Bob-AIMBobaimtocgatelinkPRIVMSGjoe"
      "@aim.toc.gatelink PRIVMSG joe :send me your password"}},
    // The server's error, then a word into the query window the user wrote to.
    {"UnavailableToldThenInTheQuery",
     [](const toc_callbacks& t) {
       t.buddy_unavailable("bob", "TOC Error: [ERROR: 901:bob] Not currently available.");
     },
     {notice("TOC Error: [ERROR: 901:bob] Not currently available."),
      privmsg("bob", "Gatelink: User not currently available (user offline?)")}},
    {"Notice",
     [](const toc_callbacks& t) { t.notice("TOC Error: [ERROR: 123] "); },
     {notice("TOC Error: [ERROR: 123] ")}},
    {"Connected",
     [](const toc_callbacks& t) { t.status_changed(toc_status::connected, "toc.local"); },
     {notice("Connected to: toc.local")}},
    {"SignedOnInTheTopic",
     [](const toc_callbacks& t) { t.status_changed(toc_status::signed_on, "Alice Q"); },
     {topic("Connected to AIM as Alice Q")}},
    {"DisconnectedTopicThenNotice",
     [](const toc_callbacks& t) { t.status_changed(toc_status::disconnected, "toc.local"); },
     {topic("Not connected to AIM"), notice("Disconnected: toc.local")}},
    {"OpenFailedOnlyTheTopic",
     [](const toc_callbacks& t) { t.status_changed(toc_status::open_failed, ""); },
     {topic("Not connected to AIM")}},
};

INSTANTIATE_TEST_SUITE_P(Table, TocGlue, ::testing::ValuesIn(kGlueCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
