#pragma once
// The TOC connection's part of the gateway: the components it drives (not owned), the
// state of the current connection and its buddy table, and the callbacks it reports through.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/byte_queue.h"
#include "toc/callbacks.h"
#include "toc/rooms.h"
#include "toc/stored_config.h"

// One buddy of the current TOC connection, as the last UPDATE_BUDDY described it. All values
// are kept as the server's text.
struct buddy_rec {
  std::string screen_name;
  std::string warning_level;
  std::string signon_time;  // "0" means offline
  std::string idle_minutes;
  std::string user_class;
  std::uint8_t is_away = 0;
  // What the client was shown: joined and not parted since. Follows the server's online flag,
  // so a buddy reported online with a sign-on time of 0 still counts (and parts later).
  bool online = false;
};

// How the last connection ended, or why the last attempt to open one failed: what a sign-on
// that tries again asks before it does.
enum class toc_end {
  none,            // nothing has ended since the last connect
  by_user,         // signed off on request (DISCONNECT, the proxy switch)
  signed_off,      // the server's SIGNOFF: the screen name signed on elsewhere
  signon_refused,  // an ERROR of code 980 or above; the code is in last_end_code
  dropped,         // the server closed the connection, or it broke (10053, 10054)
  connect_failed,  // the connection could not be opened
  timed_out,       // the server did not sign us on in time (kSignOnTimeoutMs)
};

// A command waiting for its turn to go to the server, and the typed line it is a piece of.
struct paced_command {
  std::string command;  // without its NUL
  std::uint64_t line = 0;
};

// Commands the user typed, sent one by one with a pause after each that grows through a burst
// and is reset once the queue has stood idle for a whole pause (toc/pacing.h).
struct toc_pacing {
  std::list<paced_command> queue;  // a list: nothing allocated while it is empty
  int sent_in_burst = 0;
  std::uint64_t last_line = 0;
  // The platform's stop requests when the queue was last looked at: a stop drops the queue.
  std::uint64_t stops_seen = 0;
};

// An open-addressing index over the buddy table: a power-of-two number of slots, at most
// half of them used, each the hash of a buddy_key and the index of its first entry. Flat, so
// a look-up touches one small array rather than a chain of nodes.
struct buddy_index_slot {
  std::uint32_t hash = 0;
  std::int32_t entry = -1;  // -1: empty
};
struct buddy_index_slots {
  std::vector<buddy_index_slot> slots;
  std::size_t used = 0;
};

struct toc_state {
  platform::Platform* platform = nullptr;
  platform::ClientSocket* toc_socket = nullptr;
  platform::Timer* init_done_timer = nullptr;
  platform::Timer* auto_reply_timer = nullptr;
  // Runs from the opening of a connection until SIGN_ON (kSignOnTimeoutMs).
  platform::Timer* signon_timer = nullptr;
  // Due when the pause after the last paced command is over.
  platform::Timer* pacing_timer = nullptr;
  platform::Timer* idle_timer = nullptr;
  toc_callbacks callbacks;

  std::int32_t buddy_last = -1;
  std::vector<buddy_rec> buddies;  // always buddy_last + 1 entries
  // The first entry of each buddy_key, found in one or two probes for one buddy or fifty
  // thousand; kept by toc/buddies.cpp alongside every change of the table.
  buddy_index_slots buddy_index;
  room_table chat;
  bool signed_on = false;
  std::int32_t flap_seq = 0;  // 0 to 65535
  text::ByteQueue toc_buffer;
  bool toc_paused = false;
  // Set while a read handler works through toc_buffer: a read event delivered at one of its
  // pump points (docs/ARCHITECTURE.md) only appends, so frames are handled in the order they
  // arrived.
  bool toc_reading = false;
  // Moves on at every connect and every teardown: the epoch test after a pump point
  // (docs/ARCHITECTURE.md, rule 3).
  std::uint32_t toc_epoch = 0;
  // Set while the program closes the socket itself: the disconnect event that close() runs
  // nested is then its own doing, not the server's.
  bool toc_closing = false;
  bool config_loaded = false;
  std::string server_buddies;
  // The account's configuration as this connection's first CONFIG brought it, with the
  // user's changes since; saved_config_known is set from that CONFIG until the connection
  // ends. Without it nothing is saved: a save would replace a list this side never saw.
  stored_config saved_config;
  bool saved_config_known = false;
  std::string login_name;   // one screen name, as it goes into toc_signon
  std::string login_shown;  // the same as the user wrote it, for notices and the log
  std::string roasted_password;
  std::string aim_name;
  std::string away_message;  // as the user typed it; empty when not away
  // The IRC client's text is UTF-8 (the Charset setting): message text is converted to and
  // from the Windows-1252 of AIM at this side's edge. Names are never converted.
  bool text_in_utf8 = false;
  // The buddy_key of the last user warned, until an UPDATE_BUDDY brings a new warning level
  // for it.
  std::string warned_key;
  // Minutes without a line typed before the server hears that the user is idle; 0: never.
  std::uint32_t idle_after_minutes = 10;
  // When the user last typed a line (the platform's tick count), and whether the server was
  // told of idle since.
  std::uint32_t last_typed_tick = 0;
  bool idle_reported = false;
  // Sent with toc_set_info at each sign-on; may hold HTML. Empty: nothing is sent.
  std::string profile;
  toc_pacing pacing;
  toc_end last_end = toc_end::none;
  int last_end_code = 0;
  const std::string roasting_string = "Tic/Toc";
};
