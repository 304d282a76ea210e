#pragma once
// The TOC connection's part of the gateway: the components it drives (not owned), the
// state of the current connection and its buddy table, and the callbacks it reports through.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/byte_queue.h"
#include "toc/callbacks.h"

// One buddy of the current TOC connection, as the last UPDATE_BUDDY described it. All values
// are kept as the server's text.
struct buddy_rec {
  std::string screen_name;
  std::string warning_level;
  std::string signon_time;  // "0" means offline
  std::string idle_minutes;
  std::string user_class;
  std::uint8_t is_away = 0;
};

struct toc_state {
  platform::Platform* platform = nullptr;
  platform::ClientSocket* toc_socket = nullptr;
  platform::Timer* init_done_timer = nullptr;
  platform::Timer* auto_reply_timer = nullptr;
  toc_callbacks callbacks;

  std::int32_t buddy_last = -1;
  std::vector<buddy_rec> buddies;  // always buddy_last + 1 entries
  bool signed_on = false;
  std::int32_t flap_seq = 0;  // 0 to 65535
  text::ByteQueue toc_buffer;
  bool toc_paused = false;
  // Set while a read handler works through toc_buffer: a read event delivered at one of its
  // message-processing points only appends, so frames are handled in the order they arrived.
  bool toc_reading = false;
  // Moves on at every connect and every teardown, so that code which let messages run can
  // tell that the connection it was working for has ended meanwhile.
  std::uint32_t toc_epoch = 0;
  bool config_loaded = false;
  std::string server_buddies;
  std::string login_name;
  std::string roasted_password;
  std::string aim_name;
  std::string away_message;  // as the user typed it; empty when not away
  // The IRC client's text is UTF-8 (the Charset setting): message text is converted to and
  // from the Windows-1252 of AIM at this side's edge. Names are never converted.
  bool text_in_utf8 = false;
  const std::string roasting_string = "Tic/Toc";
};
