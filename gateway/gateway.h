#pragma once
// The one gateway object: every component the start-up creates and all run-time state of the
// IRC side and the TOC side. Procedural code takes it explicitly, so a test can build a fresh
// gateway on the sim backend; the library keeps the single process-wide instance.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/byte_queue.h"

class TPref;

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

struct TGateway {
  // The backend everything runs on. Not owned.
  platform::Platform* platform = nullptr;

  // --- components; the form owns them (plain pointers here), but for page_bitmap ---
  TPref* pref_item = nullptr;  // owned by the plug-in object's items
  platform::Form* prefs_form = nullptr;  // owned by the page object
  platform::Timer* init_done_timer = nullptr;
  platform::Timer* auto_reply_timer = nullptr;
  platform::Timer* startup_timer = nullptr;
  std::unique_ptr<platform::Bitmap> page_bitmap;  // kept for the whole run
  platform::ClientSocket* toc_socket = nullptr;
  platform::ListenSocket* irc_listener = nullptr;

  // page controls, in their order of creation
  platform::GroupBox* InfoGroupBox = nullptr;
  platform::Label* InfoLabel = nullptr;
  platform::GroupBox* SettingsGroupBox = nullptr;
  platform::Label* HostLabel = nullptr;
  platform::Label* TocPortLabel = nullptr;
  platform::Label* LocalPortLabel = nullptr;
  platform::Label* StatusLabel = nullptr;
  platform::Label* MoreLabel = nullptr;
  platform::Button* SaveButton = nullptr;
  platform::Button* ResetButton = nullptr;
  platform::Edit* Edit3 = nullptr;
  platform::Edit* Edit2 = nullptr;
  platform::Edit* Edit1 = nullptr;
  platform::CheckBox* Checkbox2 = nullptr;
  platform::CheckBox* Checkbox1 = nullptr;

  // --- state ---
  std::int32_t buddy_last = -1;
  std::vector<buddy_rec> buddies;  // always buddy_last + 1 entries
  std::int32_t playback_count = 0;
  std::vector<std::string> playback;  // whole lines, CR LF included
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
  std::string away_message;  // already TOC-quoted; empty when not away
  // Carries the CONNECT line with its plain password: it leaves no copy in memory it frees.
  text::ByteQueue irc_buffer{text::ByteQueue::wipe_released};
  std::string irc_nick;
  const std::string channel_name = "#CONTACT_LIST";
  const std::string gateway_nick = "Gatelink";
  const std::string roasting_string = "Tic/Toc";
  const std::string hidden_version;  // scrambled; see hidden_texts.h
  bool disclaimer_shown = false;
  bool starting_up = true;
  // The start-up tick came before "load": the settings are loaded once the host has named
  // their directory.
  bool settings_wait_for_load = false;

  // The connected IRC client negotiated capabilities (sent CAP) before registering.
  bool irc_client_caps = false;

  TGateway();
};

// The process-wide gateway of a loaded library; null in tests that build their own.
extern TGateway* gateway_instance;
