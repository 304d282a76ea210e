#pragma once
// Alerts: items that ask the host for something lasting. A tray alert shows a notice in the
// host's tray; a broadcast item subscribes to the host's message broadcasts.
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/host_records.h"
#include "plugin/items.h"

class TAlert : public TPIItem {
 public:
  explicit TAlert(TPlugin* plugin) : TPIItem(plugin) {}
  // What the host answered to the alert's start request.
  std::int32_t id = 0;
};

class TSystrayAlert : public TAlert {
 public:
  // id -1; the alert is its own user data, which the host hands back to the alert callback.
  TSystrayAlert(std::string_view text, std::string_view second_text, std::int32_t param_1,
                std::int32_t param_2, std::int32_t param_3, TPlugin* plugin);
  ~TSystrayAlert() override;

  // Sends the alert ("systraySetAlert") unless it is started; it counts as started whatever
  // the host answers.
  void Start() override;
  // The host is never asked to take a tray alert away.
  void Stop() override;
  // "alert_destroy": the host has dropped the alert, so the next "start" sends it again.
  virtual std::int32_t OnAlertDestroy(void* a1, void* a2, const char* a4, void* a5);
  // "alert_create".
  virtual std::int32_t OnAlertCreate(void* a1, void* a2, const char* a4, void* a5);

  std::string text;
  std::string second_text;  // the host's callbacks are matched against it
  std::int32_t param_1;
  std::int32_t param_2;
  std::int32_t param_3;
  // When RaiseTrayAlert last raised it, counted in alerts raised; 0 for an alert made
  // otherwise.
  std::uint64_t raised = 0;
};

class TBroadcastAlert : public TAlert {
 public:
  // Not started, id 0, no user data.
  explicit TBroadcastAlert(TPlugin* plugin) : TAlert(plugin) {}
  ~TBroadcastAlert() override;

  // Subscribes ("messageBroadcastEnable") unless started, keeping the subscription id.
  void Start() override;
  // Unsubscribes ("messageBroadcastDisable") when started.
  void Stop() override;
  // One broadcast, with the callback's arguments but the name.
  virtual std::int32_t OnBroadcast(void* a1, void* a2, void* a4, void* a5);
};

// Handed to the host in every tray alert record; routes to SystrayEvent of plugin_instance.
std::int32_t GL_CDECL alert_callback(void* a1, void* a2, const char* event, const char* text,
                                     void* user_data);
// Handed to the host in the enable record; "message_broadcast" goes to MessageBroadcast of
// plugin_instance.
std::int32_t GL_CDECL broadcast_callback(void* a1, void* a2, const char* name, void* a4, void* a5);

// Raises a tray alert through the host: "title - text". Nothing happens while no plug-in
// object exists. The plug-in keeps every alert it raised, so that "start" can send again
// those the host has dropped; past kMaxTrayAlerts the least recently raised one is raised
// again with the new text instead of one more being kept.
inline constexpr int kMaxTrayAlerts = 16;
void RaiseTrayAlert(const std::string& title, const std::string& text);
