#include "prefs/page_texts.h"

// Lines end with one CR, paragraphs with two, as the page's label expects.

namespace page_texts {

const std::string& disclaimer() {
  static const std::string text =
      "--------------------------------------------\r"
      "Gatelink is an add-on program. It is neither approved by nor associated with the "
      "maker of your messenger, nor with the operator of the AIM service.\r"
      "--------------------------------------------\r\r"
      "This program is provided as is, without warranty of any kind, express or implied, "
      "including but not limited to the warranties of merchantability and fitness for a "
      "particular purpose. In no event shall the author be liable for any claim, damages or"
      " other liability, whether in an action of contract, tort or otherwise, arising from,"
      " out of or in connection with the program or the use of the program.\r\r"
      "In simple words:\r\r"
      "The author takes no responsibility for anything at all. Not for lost messages, not "
      "for buddies who never write back, not for the things you type at three in the "
      "morning, not for your cat on the keyboard, and surely not for the weather. If it "
      "breaks, you get to keep both pieces.";
  return text;
}

const std::string& information() {
  static const std::string text =
      "What is Gatelink?\r\r"
      "Gatelink is both a small IRC server and an AIM TOC client.\r\r"
      "It lets your messenger reach AIM over TOC: the messenger believes it talks to an "
      "IRC server, so your buddies sit on the contact list and the messenger works almost "
      "exactly as usual.\r\r"
      "Restrictions: buddies saved locally are not used; only the buddy list stored on the "
      "server is used, and changes to it are not saved there. There are no file transfers "
      "and there are no AIM chat rooms.\r\r"
      "For security the IRC server accepts a single connection, and only from this "
      "computer (127.0.0.1). Your AIM screen name and password appear in the messenger's "
      "logs when its logging is on.\r\r"
      "Long answers from IRC bots and services are split into several lines, all HTML is "
      "removed and break tags become line breaks, so you may need to raise the messenger's "
      "flood settings.\r\r"
      "Large pastes may flood you off. Dropping the IRC connection does not drop the TOC "
      "connection: whatever arrives meanwhile is stored and played back to you when you "
      "connect again.\r\r"
      "To sign on automatically, put a message to #CONTACT_LIST in the messenger's perform "
      "list:\r"
      "PRIVMSG #CONTACT_LIST :CONNECT screenname password\r\r"
      "Good luck, and have lots and lots of fun! -- the Gatelink author.";
  return text;
}

}  // namespace page_texts
