#pragma once
// The settings page's part of the gateway: its controls (owned by the form, plain pointers
// here), in their order of creation, and which view the information box shows.
#include "platform/gui.h"

struct page_controls {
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

  bool disclaimer_shown = false;
};
