// Writes the fuzz targets' seed corpora: the frames and lines the unit tests use, put into
// each target's input format. `fuzz_seed_writer DIR` fills DIR/<target>/ (make_corpus.sh).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/gateway_fuzz.h"
#include "tests/support/toc_frames.h"

namespace {

namespace fs = std::filesystem;
using test_support::data_frame;
using test_support::flap_frame;
using test_support::signon_frame;

// Lines a local client sends in the tests, torn ones among them.
const std::vector<std::string> kClientLines = {
    "NICK joe\r\nUSER joe 0 * :Joe\r\n",
    "CAP LS 302\r\nCAP END\r\n",
    "CAP REQ :multi-prefix sasl\r\n",
    "CAP END\r\nCAP LIST\r\nCAP\r\n",
    "NICK :joe\r\n",
    "nick joe\r\n",
    "PART #CONTACT_LIST\r\n",
    "PING a\r\nPING b\r\n",
    "PING x\ry\r\r\n",
    "y\nPING d\n",
    "\r\n\n",
    "PRIVMSG #CONTACT_LIST :HELP\r\n",
    "PRIVMSG #CONTACT_LIST :CONNECT alice secret\r\n",
    "PRIVMSG #CONTACT_LIST :CONNECT Ann two words here\r\n",
    "PRIVMSG #CONTACT_LIST :CONNECT bob sec",
    "PRIVMSG #CONTACT_LIST :DISCONNECT\r\n",
    "PRIVMSG #CONTACT_LIST :ADDBUDDY bob\r\n",
    "PRIVMSG #CONTACT_LIST :REMOVEBUDDY carol\r\n",
    "PRIVMSG #CONTACT_LIST :PERMIT bob\r\n",
    "PRIVMSG #CONTACT_LIST :DENY bob\r\n",
    "PRIVMSG bob-AIM :hi\r\n",
    "PRIVMSG bob-AIM :1\r\nPRIVMSG bob-AIM :2\r\nPRIVMSG bob-AIM :3\r\n",
    "PRIVMSG carol-AIM :\x01"
    "ACTION waves\x01\r\n",
    "PRIVMSG Bob-AIM :x\0toc_set_info pwn\r\n",
    "WHOIS bob-AIM\r\n",
    "ISON bob-AIM carol-AIM joe\r\n",
    "AWAY :out for lunch\r\nAWAY\r\n",
    "USER joe 0 * :Joe\r\nMODE joe +i\r\n",
    "JOIN #CONTACT_LIST\r\n",
    "QUIT :bye\r\nPING late\r\n",
};

// Messages a TOC server sends in the tests.
const std::vector<std::string> kServerMessages = {
    "SIGN_ON:TOC1.0",
    "NICK:Alice",
    "NICK:Al\r\nice",
    "CONFIG:m 1\ng Buddies\nb bob\nb carol\n",
    "CONFIG:g x\nb b1\nb b2\nb b3\n",
    "CONFIG:b someone else\n",
    "IM_IN:bob:F:<b>split</b> in three",
    "IM_IN:bob:T:four",
    "IM_IN:carol:F:line one<br>line two\r\nthree",
    "IM_IN:Bob Smith:F:<html><body>hi &amp; bye</body></html>",
    "UPDATE_BUDDY:bob:T:0:1000:0: O",
    "UPDATE_BUDDY:Bob Smith:T:15:1000:12: OU",
    "UPDATE_BUDDY:bob smith:F:20:1000:3:AO",
    "UPDATE_BUDDY:bob:T:7",
    "ERROR:901:bob",
    "ERROR:960:x",
    "ERROR:980",
    "ERROR:989",
    "EVILED:10:bob",
    "PAUSE",
    "GOTO_URL:x:http://example.invalid/",
    "CHAT_JOIN:1:room",
};

void write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string u16(std::size_t v) { return test_support::u16(static_cast<unsigned>(v & 0xFFFF)); }

// ---- irc_read ----
std::string irc_client(std::string_view bytes) {
  return std::string(1, static_cast<char>(fuzz::irc_op::kClientBytes)) + u16(bytes.size()) +
         std::string(bytes);
}
std::string irc_time(unsigned steps) {
  return {static_cast<char>(fuzz::irc_op::kTime), static_cast<char>(steps)};
}
std::string irc_event(unsigned which) {
  return {static_cast<char>(fuzz::irc_op::kServerEvent), static_cast<char>(which)};
}

void irc_seeds(const fs::path& dir) {
  int n = 0;
  auto seed = [&](std::string bytes) { write(dir, "seed-" + std::to_string(n++), bytes); };
  for (const std::uint8_t variant : {0, 1, 3, 4, 5, 7}) {
    for (const auto& line : kClientLines)
      seed(std::string(1, static_cast<char>(variant)) + irc_client(line));
  }
  // A paste of private messages with the buddy's answers, a leave and a return in between.
  std::string paste(
      1, static_cast<char>(fuzz::irc_variant::kRegistered | fuzz::irc_variant::kSignedOn));
  for (int i = 0; i < 6; ++i)
    paste += irc_client("PRIVMSG bob-AIM :line " + std::to_string(i) + "\r\n");
  paste += irc_event(0) + irc_time(30) +
           std::string(1, static_cast<char>(fuzz::irc_op::kClientLeaves)) + irc_event(0) +
           irc_event(1) + std::string(1, static_cast<char>(fuzz::irc_op::kClientReturns)) +
           irc_time(5);
  seed(paste);
  // Sign-on typed by the client, every server event once, the connection ending.
  std::string signon(1, static_cast<char>(fuzz::irc_variant::kRegistered));
  signon += irc_client("PRIVMSG #CONTACT_LIST :CONNECT alice secret\r\n") + irc_event(0);
  for (unsigned i = 0; i < fuzz::kServerEventCount; ++i) signon += irc_event(i) + irc_time(3);
  seed(signon);
}

// ---- toc_read ----
std::string toc_bytes(std::string_view bytes) {
  return std::string(1, static_cast<char>(fuzz::toc_op::kServerBytes)) + u16(bytes.size()) +
         std::string(bytes);
}

void toc_seeds(const fs::path& dir) {
  int n = 0;
  auto seed = [&](std::string bytes) { write(dir, "seed-" + std::to_string(n++), bytes); };
  const std::string opening =
      signon_frame(1) + flap_frame(2, 2, "SIGN_ON:TOC1.0") + flap_frame(2, 3, "NICK:Alice");
  seed(toc_bytes(opening));
  unsigned seq = 4;
  for (const auto& message : kServerMessages) {
    seed(toc_bytes(opening + flap_frame(2, seq++, message)));
    seed(toc_bytes(opening) + toc_bytes(data_frame(seq++, message)));
  }
  // One read cut inside a frame, the rest in the next; then the server's endings.
  const std::string all =
      opening + flap_frame(2, 10, kServerMessages[3]) + flap_frame(2, 11, kServerMessages[6]);
  seed(toc_bytes(all.substr(0, 9)) + toc_bytes(all.substr(9, 20)) + toc_bytes(all.substr(29)));
  for (char ending = 0; ending < 3; ++ending)
    seed(toc_bytes(opening) + std::string{static_cast<char>(fuzz::toc_op::kEnding), ending} +
         std::string(1, static_cast<char>(fuzz::toc_op::kReconnect)) + toc_bytes(opening));
  seed(toc_bytes(opening + flap_frame(4, 5, "")) +
       std::string(1, static_cast<char>(fuzz::toc_op::kReconnect)));
  seed(toc_bytes(opening + flap_frame(2, 5, kServerMessages[6])) +
       std::string(1, static_cast<char>(fuzz::toc_op::kClientAway)) +
       std::string{static_cast<char>(fuzz::toc_op::kTime), 100});
}

// ---- html ----
const std::vector<std::string> kHtml = {
    "<HTML><BODY BGCOLOR=\"#ffffff\"><FONT LANG=\"0\">hello</FONT></BODY></HTML>",
    "a<br>b<BR>c</div>d<p align=left>e</P>f",
    "&amp;lt; &amp;eacute; &amp;amp; &ouml; &#233; &AMP; &Lt; &nbsp;&copy;&reg;&raquo;",
    "<p<p>>x<<>>y<p",
    "  two  spaces   and\r\nbreaks\n",
    "<body>inside</body>outside",
    "<a href=\"http://example.invalid/\">link</a> &#36;&#37;&#187;",
};

// ---- wire_codec ----
void codec_seeds(const fs::path& dir) {
  int n = 0;
  auto seed = [&](std::string bytes) { write(dir, "seed-" + std::to_string(n++), bytes); };
  std::string stream = signon_frame(1);
  for (const auto& message : kServerMessages) stream += data_frame(2, message);
  seed(std::string(1, '\0') + std::string(1, '\3') + u16(1) + u16(7) + u16(300) + stream);
  seed(std::string(1, '\0') + std::string(1, '\0') + stream + flap_frame(4, 9, "") +
       data_frame(10, "x"));
  seed(std::string(1, '\1') + u16(0) + u16(0xFFFE) + "\1" + u16(0xFFFF) + "\1" + "pattern");
  seed(std::string(1, '\1') + u16(0x7FFF) + u16(0xFFFE) + "\0" + u16(40) + "\0" + "alice");
  seed(std::string(1, '\1') + u16(0xFFFF) + u16(0xFFFF) + "\1" + u16(10) + "\3" + "x");
  seed(std::string(1, '\2') + "\7Tic/Toc" + "secret");
  seed(std::string(1, '\2') + "\0" + "say \"hi\" $(x) [y] {z} \\ back\x01\x7F\x80\xFF");
  seed(std::string(1, '\2') + "\7Tic/Toc" + "Bob Smith ABC xyz");
}

// ---- ini_text ----
void ini_seeds(const fs::path& dir) {
  int n = 0;
  auto seed = [&](std::string section, std::string key, std::string value, std::string content) {
    std::string bytes;
    bytes += static_cast<char>(section.size());
    bytes += section;
    bytes += static_cast<char>(key.size());
    bytes += key;
    bytes += static_cast<char>(value.size());
    bytes += value;
    bytes += '\3';
    bytes += "def";
    bytes += content;
    write(dir, "seed-" + std::to_string(n++), bytes);
  };
  seed("Gatelink", "Port", "6667", "[Gatelink]\r\nPort=6667\r\nServer=localhost\r\n");
  seed("Gatelink", "Server", "toc.example",
       "; comment\n[Gatelink]\nport = 5190 \n\n[Other]\nPort=1\n");
  seed("New", "Key", "v", "[Gatelink]\rPort=\"6667\"\rLast=x");
  seed("s", "", "empty key", "[ s ]\r\n=old\r\n[s]\r\n=second\r\n");
  seed("Gatelink", "Port", "1", "[Gatelink\r\nPort=2\r\n[Gatelink]]\r\nPort='3'\r\n");
  seed("a", "b", "c", "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seed_writer DIR\n";
    return 2;
  }
  const fs::path root = argv[1];
  irc_seeds(root / "irc_read");
  toc_seeds(root / "toc_read");
  int n = 0;
  for (const auto& html : kHtml) {
    write(root / "html_reference", "seed-" + std::to_string(n), html);
    write(root / "html_slow", "seed-" + std::to_string(n++), html);
  }
  // Long messages for the timing target: the shapes whose naive handling is quadratic.
  write(root / "html_slow", "seed-long-tags", [] {
    std::string s;
    for (int i = 0; i < 4000; ++i) s += "<p a>x<b>";
    return s;
  }());
  write(root / "html_slow", "seed-long-spaces",
        std::string(30000, ' ') + "x" + std::string(30000, '<'));
  codec_seeds(root / "wire_codec");
  ini_seeds(root / "ini_text");
  return 0;
}
