#pragma once
#include <string>

// Raises a tray alert through the host: "title - text". Nothing happens while no plug-in
// object exists.
void RaiseTrayAlert(const std::string& title, const std::string& text);
