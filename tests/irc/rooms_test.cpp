// AIM chat rooms as IRC channels, end to end on the sim backend: the client's lines and the
// server's messages in, the client's lines and the TOC commands out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "irc/irc_state.h"
#include "irc/rooms.h"
#include "tests/irc/irc_fixture.h"
#include "tests/support/client_lines.h"
#include "tests/support/toc_frames.h"
#include "toc/pacing.h"
#include "toc/rooms.h"
#include "toc/wiring.h"

namespace irc_test {
namespace {

using Lines = std::vector<std::string>;
using test_support::buddy_prefix;

const std::string kHost = "aim.toc.gatelink";

// Without a line end, since lines() takes those off. The nick is fixed, as each client here
// registers as joe.
std::string num(const std::string& code, const std::string& text) {
  return ":Gatelink " + code + " joe " + text;
}
// The gateway's own notices reach the client as messages in #CONTACT_LIST.
std::string note(const std::string& text) {
  return ":Gatelink!Gatelink@localhost PRIVMSG #CONTACT_LIST :" + text;
}

// Signed on as Alice (NICK), joe's client registered; nothing of that left to read.
class Rooms : public IrcTest {
 protected:
  // The handlers must be attached before the sign-on, or nothing would act on the server's
  // messages. Both outputs are emptied last, so a test sees only what it causes itself.
  Rooms() : client(registered("joe")) {
    attach_toc_handlers(gw.toc);
    sign_on();
    // toc_init_done out of the way.
    h.sim.advance(7001);
    toc();
    lines();
  }

  // Plays the server's side up to NICK, which gives the name as "Alice" where the login was
  // "alice". It stops before toc_init_done, which is still waiting on the clock: the caller has to
  // advance 7001 ms, and can then watch what follows it. Tests call this again for a second
  // sign-on.
  void sign_on() {
    gw.toc.login_name = "alice";
    gw.toc.roasted_password = "0x3500";
    // Fixes the next random number drawn, so that each sign-on runs alike.
    h.sim.set_next_random(1000);
    gw.toc.toc_socket->open();
    h.toc().accept_connect();
    h.sim.run_pending();
    server_sends(test_support::signon_frame(1));
    server("SIGN_ON:TOC1.0");
    server("NICK:Alice");
    h.toc().take_sent();  // FLAPON and the sign-on
    lines();
  }

  // Lets the handlers run but moves no time, so whatever waits on the clock keeps waiting.
  void server_sends(const std::string& bytes) {
    h.toc().send(bytes);
    h.sim.run_pending();
  }
  void server(const std::string& message) { server_sends(test_support::flap_frame(2, 7, message)); }
  // The line, and time enough for what it queued to leave.
  void says(const std::string& line) {
    // Moving past the longest pacing wait lets the queue run dry between two calls, so one line
    // never delays the next. A test of the pacing itself has to use client.send instead.
    client.send(line + "\r\n");
    h.sim.run_pending();
    h.sim.advance(kLongestPacingMs + 1);
  }
  // The client's lines since the last call, line ends off.
  Lines lines() { return splitter.take(client.take_received()); }
  // The TOC commands since the last call, their NUL off.
  Lines toc() {
    Lines out;
    // Taken by value, since the closing NUL is removed from the copy. Only that last one goes; a
    // NUL inside a command stays and fails the comparison.
    for (std::string data : toc_data()) {
      if (!data.empty() && data.back() == '\0') data.pop_back();
      out.push_back(data);
    }
    return out;
  }
  // In #Lobby (id 1001) with RoomBot and Bob.
  void in_lobby() {
    says("JOIN #Lobby");
    // The server's answer opens the room and gives it the id 1001, which later messages use in
    // place of the name.
    server("CHAT_JOIN:1001:Lobby");
    // The server lists us too, under our AIM name Alice; the client is shown that entry as joe.
    server("CHAT_UPDATE_BUDDY:1001:T:RoomBot:Alice:Bob");
    toc();
    lines();
  }

  // Bound once, to the first connection. After a test closes it and connects another, lines()
  // would still read the old one, so such tests read the new peer through the splitter.
  ConnectionPeer& client;
  test_support::LineSplitter splitter;
};

// One step: a line from the client ('c') or a message from the server ('s'), and exactly
// what the client is then shown and what goes to the server.
struct Step {
  // Only 'c' is tested for; whatever else stands here is played as the server.
  char from;
  std::string text;
  // Compared whole and in order. An empty list is a claim too: nothing may be shown.
  Lines shown;
  Lines sent;
};
struct RoomCase {
  // Shown through PrintTo only. This table has no name generator, so gtest numbers the tests
  // themselves.
  const char* name;
  bool start_in_lobby;
  std::vector<Step> steps;
};
void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class RoomScript : public Rooms, public ::testing::WithParamInterface<RoomCase> {};

// Steps build on each other: rooms, members and invitations carry over within a case. Both outputs
// are emptied after each step, so a line that comes too early or too late fails at the step where
// it appears.
TEST_P(RoomScript, ShowsAndSendsExactlyThis) {
  if (GetParam().start_in_lobby) in_lobby();
  for (const Step& step : GetParam().steps) {
    // Failures all come from the same two lines below; the trace tells which step was running.
    SCOPED_TRACE(step.text);
    if (step.from == 'c')
      says(step.text);
    else
      server(step.text);
    EXPECT_EQ(lines(), step.shown);
    EXPECT_EQ(toc(), step.sent);
  }
}

// The sender part that opens each line the client is shown from this buddy.
const std::string kBob = buddy_prefix("Bob");
const std::string kBot = buddy_prefix("RoomBot");

// Rules that are easy to break: "#a,#CONTACT_LIST,,#b_c,#A" asks for two rooms only, as the
// contact list is no room, the empty entry is skipped and #A is #a again. An underscore is sent as
// a space. Once the server answers, the channel takes the server's spelling. A PART only asks:
// messages are shown until CHAT_LEFT arrives. A refused join is forgotten, so the same room can be
// asked for again. Ids that are unknown or not numbers are ignored, except that an unasked
// CHAT_JOIN is answered by leaving.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomScript,
    ::testing::Values(
        RoomCase{"JoinShowsTopicThenMembers",
                 false,
                 {{'c', "JOIN #Lobby", {}, {"toc_chat_join 4 \"Lobby\""}},
                  {'s',
                   "CHAT_JOIN:1001:Lobby",
                   {":joe!user@localhost JOIN #Lobby",
                    num("332", "#Lobby :AIM chat room Lobby on exchange 4")},
                   {}},
                  // Everybody inside, us included (shown as joe, first); a name's spaces go.
                  {'s',
                   "CHAT_UPDATE_BUDDY:1001:T:RoomBot:Alice:Erin Q",
                   {num("353", "= #Lobby :joe RoomBot-AIM ErinQ-AIM"), num("366", "#Lobby :End")},
                   {}},
                  {'s', "CHAT_UPDATE_BUDDY:1001:T:Bob:Erin Q", {kBob + " JOIN #Lobby"}, {}},
                  {'s', "CHAT_UPDATE_BUDDY:1001:F:Bob:nobody", {kBob + " PART #Lobby"}, {}}}},
        RoomCase{"JoinOfAListAsksForEachRoomOnce",
                 false,
                 {{'c',
                   "JOIN #a,#CONTACT_LIST,,#b_c,#A",
                   {},
                   {"toc_chat_join 4 \"a\"", "toc_chat_join 4 \"b c\""}},
                  {'s',
                   "CHAT_JOIN:9:A",
                   {":joe!user@localhost JOIN #A", num("332", "#A :AIM chat room A on exchange 4")},
                   {}},
                  {'c', "JOIN #a", {}, {}}}},
        RoomCase{"TalkBothWays",
                 true,
                 {{'s',
                   "CHAT_IN:1001:RoomBot:F:<b>hi</b> &amp; there<br>/me waves",
                   {kBot + " PRIVMSG #Lobby :hi & there", kBot + " PRIVMSG #Lobby :\x01"
                                                                 "ACTION waves\x01"},
                   {}},
                  // Our own messages come back from the server: not shown again.
                  {'s', "CHAT_IN:1001:Alice:F:mine", {}, {}},
                  {'s', "CHAT_IN:1001:alice:F:mine too", {}, {}},
                  {'c',
                   "PRIVMSG #lobby :a <b> & {c}",
                   {},
                   {"toc_chat_send 1001 \"a &lt;b&gt; &amp; \\{c\\}\""}},
                  {'c',
                   "PRIVMSG #Lobby :\x01"
                   "ACTION waves\x01",
                   {},
                   {"toc_chat_send 1001 \"/me waves\""}},
                  // Any other CTCP request has nobody in a room to answer it.
                  {'c', "PRIVMSG #Lobby :\x01VERSION\x01", {}, {}},
                  // Not a room we are in: as for any nick nobody has.
                  {'c',
                   "PRIVMSG #Elsewhere :hi",
                   {num("401", "#Elsewhere :No such nick/channel")},
                   {}}}},
        RoomCase{
            "WhisperBothWays",
            true,
            {{'s',
              "CHAT_IN:1001:Bob:T:psst<br>/me nods",
              {kBob + " PRIVMSG joe :[whispered in #Lobby] psst",
               kBob + " PRIVMSG joe :\x01"
                      "ACTION nods [whispered in #Lobby]\x01"},
              {}},
             {'c',
              "PRIVMSG #Lobby :/whisper Bob-AIM see (you)",
              {},
              {"toc_chat_whisper 1001 bob \"see \\(you\\)\""}},
             {'c', "PRIVMSG #Lobby :/WHISPER bob hi", {}, {"toc_chat_whisper 1001 bob \"hi\""}},
             {'c',
              "PRIVMSG #Lobby :/whisper bob",
              {note("To whisper in a chat room: /whisper <screen name> <text>")},
              {}},
             {'c',
              "PRIVMSG #Lobby :/whisper b\"ob hi",
              {note("Not sent: screen names have only letters, digits and spaces.")},
              {}}}},
        RoomCase{
            "InviteOut",
            true,
            {{'c',
              "INVITE Bob-AIM #lobby",
              {num("341", "Bob-AIM #Lobby")},
              {"toc_chat_invite 1001 \"Join me in this chat room.\" bob"}},
             {'c', "INVITE Bob-AIM #Den", {num("442", "#Den :You're not on that channel")}, {}},
             {'c', "INVITE Bob #Lobby", {num("401", "Bob :No such nick/channel")}, {}}}},
        RoomCase{
            "InviteInThenJoinAccepts",
            false,
            {{'s',
              "CHAT_INVITE:Den Room:77:Bob:come <i>in</i>",
              {kBob + " INVITE joe :#Den_Room",
               note("Bob invites you to the chat room Den Room (#Den_Room): come in -- type "
                    "/join #Den_Room to go in.")},
              {}},
             {'c', "JOIN #den_room", {}, {"toc_chat_accept 77"}},
             // The exchange of a room one is invited to is not known.
             {'s',
              "CHAT_JOIN:77:Den Room",
              {":joe!user@localhost JOIN #Den_Room",
               num("332", "#Den_Room :AIM chat room Den Room")},
              {}},
             // The invitation is used up: the next join goes by name.
             {'c', "PART #Den_Room", {}, {"toc_chat_leave 77"}},
             {'s', "CHAT_LEFT:77", {":joe!user@localhost PART #Den_Room :Left the chat room"}, {}},
             {'c', "JOIN #Den_Room", {}, {"toc_chat_join 4 \"Den Room\""}}}},
        RoomCase{
            "PartWaitsForTheServer",
            true,
            {{'c', "PART #Lobby :bye", {}, {"toc_chat_leave 1001"}},
             {'s', "CHAT_IN:1001:Bob:F:still here", {kBob + " PRIVMSG #Lobby :still here"}, {}},
             {'s', "CHAT_LEFT:1001", {":joe!user@localhost PART #Lobby :Left the chat room"}, {}},
             {'s', "CHAT_LEFT:1001", {}, {}},
             {'s', "CHAT_IN:1001:Bob:F:gone", {}, {}},
             {'c', "PART #Lobby", {}, {}}}},
        RoomCase{"RefusedRoom",
                 false,
                 {{'c', "JOIN #Secret_Den", {}, {"toc_chat_join 4 \"Secret Den\""}},
                  {'s',
                   "ERROR:950:Secret Den",
                   {note("TOC Error: [ERROR: 950:Secret Den] Chat in channel is unavailable."),
                    num("403", "#Secret_Den :Chat in Secret Den is unavailable.")},
                   {}},
                  {'c', "JOIN #Secret_Den", {}, {"toc_chat_join 4 \"Secret Den\""}}}},
        RoomCase{"ServerMessagesThatFitNothing",
                 true,
                 {{'s',
                   "CHAT_JOIN:55:Elsewhere",
                   {note("The server put us into the chat room Elsewhere without our asking: "
                         "leaving it.")},
                   {"toc_chat_leave 55"}},
                  {'s', "CHAT_JOIN:x1:Lobby", {}, {}},
                  {'s', "CHAT_IN:9:Bob:F:no such room", {}, {}},
                  {'s', "CHAT_UPDATE_BUDDY:9:T:Bob", {}, {}},
                  {'s', "CHAT_INVITE:Den:not-a-number:Bob:x", {}, {}},
                  {'s', "CHAT_IN:1001", {}, {}},
                  {'s', "CHAT_UPDATE_BUDDY:1001", {}, {}},
                  {'s', "CHAT_LEFT:", {}, {}}}},
        RoomCase{
            "Questions",
            true,
            {{'c',
              "NAMES #lobby",
              {num("353", "= #Lobby :joe RoomBot-AIM Bob-AIM"), num("366", "#Lobby :End")},
              {}},
             {'c',
              "WHO #Lobby",
              {num("352", "#Lobby RoomBot " + kHost + " Gatelink RoomBot-AIM H :0 AIM Buddy"),
               num("352", "#Lobby Bob " + kHost + " Gatelink Bob-AIM H :0 AIM Buddy"),
               num("315", "#Lobby :End")},
              {}},
             {'c', "TOPIC #Lobby", {num("332", "#Lobby :AIM chat room Lobby on exchange 4")}, {}},
             {'c',
              "TOPIC #Lobby :mine now",
              {num("482", "#Lobby :You're not channel operator")},
              {}},
             {'c', "MODE #Lobby", {num("324", "#Lobby +nt")}, {}},
             {'c', "MODE #Lobby +b", {num("368", "#Lobby :End")}, {}},
             {'c', "MODE #Lobby +o joe", {num("482", "#Lobby :You're not channel operator")}, {}},
             {'c',
              "LIST #Lobby",
              {num("322", "#Lobby 3 :AIM chat room Lobby on exchange 4"),
               num("323", ":End of /LIST")},
              {}}}}));

// Room lines and instant messages wait in the one pacing queue: three lines in one write
// leave at 0, 1.0 and 1.5 s, whichever kind each is.
TEST_F(Rooms, RoomLinesArePacedWithInstantMessages) {
  // Joining goes through says(), so the queue is idle again before the three lines are sent.
  in_lobby();
  client.send(
      "PRIVMSG #Lobby :one\r\nPRIVMSG bob-AIM :two\r\nPRIVMSG #Lobby :/whisper bob three\r\n");
  // No time has passed yet: the first line of an idle queue leaves at once.
  h.sim.run_pending();
  EXPECT_THAT(toc(), ::testing::ElementsAre("toc_chat_send 1001 \"one\""));
  h.sim.advance(999);
  EXPECT_THAT(toc(), ::testing::IsEmpty());
  // Now at 1001 ms. The instant message leaves in its turn, and the whisper is still held back.
  h.sim.advance(2);
  EXPECT_THAT(toc(), ::testing::ElementsAre("toc_send_im bob \"two\""));
  // Now at 1501 ms. With a queue for each kind, the whisper would not have waited behind the
  // instant message.
  h.sim.advance(500);
  EXPECT_THAT(toc(), ::testing::ElementsAre("toc_chat_whisper 1001 bob \"three\""));
}

TEST_F(Rooms, NotSignedOnJoinIsRefusedWithWhatToDo) {
  says("PRIVMSG #CONTACT_LIST :DISCONNECT");
  lines();
  toc();
  // Refused by the gateway itself: the client gets a 437 and no command is made.
  says("JOIN #Lobby");
  EXPECT_THAT(lines(),
              ::testing::ElementsAre(num("437",
                                         "#Lobby :Not signed on to AIM: type CONNECT <screen name> "
                                         "<password> in #CONTACT_LIST first")));
  EXPECT_THAT(toc(), ::testing::IsEmpty());
}

TEST_F(Rooms, DroppedConnectionPartsEveryRoomAndTheNextSignOnJoinsThemAgain) {
  in_lobby();
  says("JOIN #Den");
  server("CHAT_JOIN:1002:Den");
  lines();
  // The server's end closes, which is not a sign-off by the user. Only this way of ending keeps
  // the rooms for the next sign-on.
  h.toc().close_from_peer();
  h.sim.run_pending();
  const Lines shown = lines();
  // A superset, because other lines about the lost connection may stand between these.
  EXPECT_THAT(shown,
              ::testing::IsSupersetOf(
                  Lines{":joe!user@localhost PART #Lobby :The connection to AIM has ended",
                        note("Left the chat room Lobby (#Lobby): the connection to AIM has ended."),
                        ":joe!user@localhost PART #Den :The connection to AIM has ended"}));
  EXPECT_TRUE(gw.toc.chat.rooms.empty());
  // The room is really gone: NAMES has only its closing line left.
  says("NAMES #Lobby");
  EXPECT_THAT(lines(), ::testing::ElementsAre(num("366", "#Lobby :End")));

  // The rejoining hangs on the clock, so it is not among the output that sign_on() throws away.
  sign_on();
  h.sim.advance(7001);
  // The order counts: the joins follow toc_init_done, and the rooms come in the order they were
  // first joined.
  EXPECT_THAT(toc(), ::testing::ElementsAre("toc_init_done", "toc_chat_join 4 \"Lobby\"",
                                            "toc_chat_join 4 \"Den\""));
  EXPECT_THAT(lines(),
              ::testing::Contains(note("Joining the chat rooms of before again: Lobby, Den")));
}

TEST_F(Rooms, SignOffByTheUserJoinsNothingAgain) {
  in_lobby();
  // The client is parted from the room as in a dropped connection, but nothing is remembered for
  // later.
  says("PRIVMSG #CONTACT_LIST :DISCONNECT");
  EXPECT_THAT(lines(), ::testing::Contains(
                           ":joe!user@localhost PART #Lobby :The connection to AIM has ended"));
  sign_on();
  h.sim.advance(7001);
  EXPECT_THAT(toc(), ::testing::ElementsAre("toc_init_done"));
}

TEST_F(Rooms, AnotherScreenNameJoinsNothingAgain) {
  in_lobby();
  h.toc().close_from_peer();
  h.sim.run_pending();
  // Has to change before the socket opens. The steps of sign_on() are repeated by hand because
  // that method would set the name back to alice.
  gw.toc.login_name = "bob";
  lines();
  h.sim.set_next_random(1000);
  gw.toc.toc_socket->open();
  h.toc().accept_connect();
  h.sim.run_pending();
  server_sends(test_support::signon_frame(1));
  server("SIGN_ON:TOC1.0");
  h.toc().take_sent();
  h.sim.advance(7001);
  // The drop did leave a room to go back to, but it belonged to alice, so nothing is joined as
  // bob.
  EXPECT_THAT(toc(), ::testing::ElementsAre("toc_init_done"));
}

TEST_F(Rooms, ClientThatComesLaterIsJoinedToTheRoomsAndGetsWhatWasSaid) {
  in_lobby();
  // Only the IRC side goes away. The TOC connection stays up, so the room stays open and goes on
  // changing.
  client.close();
  h.sim.run_pending();
  // Fixes the clock text that is put behind the kept message.
  h.sim.set_local_time_text("12:34:56");
  server("CHAT_UPDATE_BUDDY:1001:T:Carol");  // membership: shown by the welcome, not kept
  server("CHAT_IN:1001:Bob:F:while you were out");
  auto& next = connect();
  const Lines shown = splitter.take(exchange(next, "NICK joe\r\n"));
  // The JOIN has to come before the playback, so that the client is in the channel when the kept
  // message arrives there. Carol is among the names although she came while no client was
  // connected.
  const Lines rooms_then_playback = {
      ":joe!user@localhost JOIN #Lobby",
      num("332", "#Lobby :AIM chat room Lobby on exchange 4"),
      num("353", "= #Lobby :joe RoomBot-AIM Bob-AIM Carol-AIM"),
      num("366", "#Lobby :End"),
      note("Welcome back, heres what happened while you were disconnected:"),
      kBob + " PRIVMSG #Lobby :while you were out [Recvd:12:34:56]",
      note("End of playback.")};
  // An assertion that stops the test: with fewer lines the iterator below would point before the
  // start.
  ASSERT_GE(shown.size(), rooms_then_playback.size());
  // Only the tail is compared. The welcome before it may vary, but nothing may follow the end of
  // the playback.
  EXPECT_EQ(Lines(shown.end() - static_cast<long>(rooms_then_playback.size()), shown.end()),
            rooms_then_playback);
}

// A client that negotiated is joined to the open rooms after its own welcome, and sees a CTCP
// request from the room as text.
TEST_F(Rooms, ClientThatNegotiatedIsJoinedToTheRoomsToo) {
  in_lobby();
  client.close();
  h.sim.run_pending();
  auto& next = connect();
  // CAP LS holds the registration open until CAP END, so the rooms can only be shown after that.
  const Lines shown =
      splitter.take(exchange(next, "CAP LS 302\r\nNICK joe\r\nUSER joe 0 * :Joe\r\nCAP END\r\n"));
  const Lines rooms = {":joe!user@localhost JOIN #Lobby",
                       num("332", "#Lobby :AIM chat room Lobby on exchange 4"),
                       num("353", "= #Lobby :joe RoomBot-AIM Bob-AIM"), num("366", "#Lobby :End")};
  ASSERT_GE(shown.size(), rooms.size());
  EXPECT_EQ(Lines(shown.end() - static_cast<long>(rooms.size()), shown.end()), rooms);
  // The \x01 marks are taken off, so the client shows the word and does not answer it as a
  // request.
  server("CHAT_IN:1001:Bob:F:\x01VERSION\x01");
  EXPECT_THAT(splitter.take(next.take_received()),
              ::testing::ElementsAre(kBob + " PRIVMSG #Lobby :VERSION"));
}

TEST_F(Rooms, BoundsRefuseAndSaySo) {
  // None of these joins is answered by the server, so rooms merely asked for count towards the
  // bound as well.
  for (std::size_t i = 0; i < kMaxRooms; ++i) says("JOIN #r" + std::to_string(i));
  EXPECT_EQ(toc().size(), kMaxRooms);
  says("JOIN #one_more");
  EXPECT_THAT(lines(),
              ::testing::ElementsAre(num("405", "#one_more :You are in 16 chat rooms already")));
  EXPECT_THAT(toc(), ::testing::IsEmpty());

  // The room count is still full here, yet the answer is 403 and not 405: the length of the name
  // is checked first.
  says("JOIN #" + std::string(kMaxRoomName + 1, 'x'));
  EXPECT_THAT(lines(),
              ::testing::ElementsAre(num("403", "#" + std::string(kMaxRoomName + 1, 'x') +
                                                    " :A chat room's name has at most 64 bytes")));

  server("CHAT_JOIN:1:r0");
  lines();
  std::string everybody = "CHAT_UPDATE_BUDDY:1:T";
  // Two names more than fit: m0 to m499 are taken, m500 and m501 are refused.
  for (std::size_t i = 0; i < kMaxRoomMembers + 2; ++i) everybody += ":m" + std::to_string(i);
  // Names of 65 and 66 bytes. Only the first is told of, and it is told although the room is
  // already full, so the two bounds do not hide each other.
  everybody +=
      ":" + std::string(kMaxMemberName + 1, 'n') + ":" + std::string(kMaxMemberName + 2, 'n');
  server(everybody);
  server("CHAT_UPDATE_BUDDY:1:T:late");
  // Each bound is told once per room, however often it refuses.
  Lines notices;
  // The "!" tells notices from numerics, which begin ":Gatelink " with a space.
  for (const std::string& line : lines())
    if (line.rfind(":Gatelink!", 0) == 0) notices.push_back(line);
  EXPECT_THAT(notices,
              ::testing::ElementsAre(
                  note("Chat room r0 has more than 500 members: the others are not shown."),
                  note("Chat room r0: a member's screen name of 65 bytes is longer than "
                       "64: not shown.")));
  // The first room asked for is r0, and it holds exactly the bound: the name "late" was not added
  // either.
  EXPECT_EQ(gw.toc.chat.rooms.front().members.size(), kMaxRoomMembers);
}

TEST_F(Rooms, InvitationsBeyondTheBoundForgetTheOldestAndSaySo) {
  // The bound is inclusive, so 17 invitations arrive, room0 to room16 with ids 100 to 116. The
  // last one pushes out room0.
  for (std::size_t i = 0; i <= kMaxInvitations; ++i)
    server("CHAT_INVITE:room" + std::to_string(i) + ":" + std::to_string(100 + i) + ":b" +
           std::to_string(i) + ":come");
  EXPECT_THAT(lines(), ::testing::Contains(note(
                           "More than 16 invitations: the one from b0 to room0 is forgotten.")));
  // room0 has lost its invitation and is joined by name on exchange 4; room1 still has its own and
  // is accepted by its id, 100 + 1.
  says("JOIN #room0,#room1");
  EXPECT_THAT(toc(), ::testing::ElementsAre("toc_chat_join 4 \"room0\"", "toc_chat_accept 101"));
}

// The one mapping between a room's name and its channel's, both ways.
TEST(RoomChannels, NamesBothWays) {
  // No fixture is needed: the mapping works on an irc_state alone, with no connection.
  irc_state irc("", "");
  struct Case {
    const char* room;
    const char* channel;
  };
  // The colon, the comma and the bell are dropped: a comma would split the channel list and a bell
  // is not allowed in a channel name. So "a:b,c\a" becomes "#abc" and cannot be turned back into
  // its room.
  for (const Case& c : {Case{"Lobby", "#Lobby"}, Case{"Den Room", "#Den_Room"},
                        Case{"a:b,c\a", "#abc"}, Case{"", "#"}}) {
    EXPECT_EQ(irc_rooms::channel_of_room(c.room), c.channel) << c.room;
  }
  // The way back makes each underscore a space. No room comes from the contact list in whatever
  // case, from another prefix such as "&", or from a bare "#", even though an empty room name maps
  // to "#".
  EXPECT_EQ(irc_rooms::room_of_channel(irc, "#Den_Room"), "Den Room");
  EXPECT_EQ(irc_rooms::room_of_channel(irc, "#contact_list"), std::nullopt);
  EXPECT_EQ(irc_rooms::room_of_channel(irc, "&x"), std::nullopt);
  EXPECT_EQ(irc_rooms::room_of_channel(irc, "#"), std::nullopt);
}

}  // namespace
}  // namespace irc_test
