#pragma once
// What a plug-in owns in its items: preference items and alerts.
#include "plugin/managed_list.h"

class TPlugin;

class TPIItem : public TManagedItem {
 public:
  explicit TPIItem(TPlugin* plugin) : plugin(plugin) {}

  virtual void Start() = 0;
  virtual void Stop() = 0;
  // Forgets the started state and nothing else.
  virtual void Reset();
  // Stops a started item, then starts it if it is not started (any more). An item whose Stop
  // leaves it started is therefore not started again.
  virtual void Restart();

  // Not owned: the plug-in whose callback and GUID the item's requests go through.
  TPlugin* plugin;
  bool started = false;
  // Handed to the host in the item's records.
  void* user_data = nullptr;

  // An item is stopped before it goes. C++ cannot reach an override from a base destructor,
  // so every concrete item class calls its Stop from its own destructor.
  ~TPIItem() override = default;
};
