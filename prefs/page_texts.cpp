#include "prefs/page_texts.h"

// Lines end with one CR, paragraphs with two, as the page's label expects.

namespace page_texts {

const std::string& disclaimer() {
  static const std::string text =
      "--------------------------------------------\r"
      "Gatelink is an add-on program. It is neither approved by nor associated with the "
      "maker of your messenger, nor with the operator of the AIM service.\r"
      "--------------------------------------------\r\r"
      "THIS PROGRAM IS PROVIDED AS IS, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
      "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A "
      "PARTICULAR PURPOSE. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY CLAIM, DAMAGES OR"
      " OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,"
      " OUT OF OR IN CONNECTION WITH THE PROGRAM OR THE USE OF THE PROGRAM.\r\r"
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
      "Gatelink is two programs in one: a small IRC server and an AIM TOC client.\r\r"
      "It lets your messenger reach the AIM service over the TOC protocol: the messenger "
      "believes it is talking to an IRC server, so your buddies can sit on the contact list"
      " and you can use the messenger almost as usual.\r\r"
      "Restrictions: buddies saved locally are not used; only the buddy list stored on the "
      "server is used, and changes to it are not saved there. There are no file transfers "
      "and no AIM chat rooms.\r\r"
      "For security the IRC server accepts a single connection, and only from this machine."
      " Your AIM screen name and password appear in the messenger's logs when its logging "
      "is on.\r\r"
      "Long answers from bots and services are split into several lines, all HTML is "
      "removed and break tags become line breaks, so you may need to raise the flood "
      "settings.\r\r"
      "Large pastes may flood you off. Dropping the IRC connection does not drop the TOC "
      "connection: whatever arrives meanwhile is stored and played back to you when you "
      "connect again.\r\r"
      "To sign on automatically, put a message to #CONTACT_LIST in the messenger's perform "
      "list:\r"
      "PRIVMSG #CONTACT_LIST :CONNECT screenname password\r\r"
      "Good luck, and have lots of fun!\r"
      "-- the Gatelink author.";
  return text;
}

}  // namespace page_texts
