#include "gateway/gateway.h"

#include <string>

#include "gateway/hidden_texts.h"
#include "irc/toc_glue.h"
#include "plugin/alerts.h"

TGateway::TGateway() : irc(hidden::k_version_text, hidden::k_reply_004_text) {
  toc.callbacks = irc_toc_callbacks(irc);
  irc.status_shown = [this](std::string_view text) {
    page_status = std::string(text);
    if (page.StatusLabel) page.StatusLabel->set_text(page_status);
    if (config.tray_alerts) RaiseTrayAlert("Gate-link", page_status);
  };
}

void TGateway::use_platform(platform::Platform& backend) {
  platform = &backend;
  toc.platform = &backend;
  irc.platform = &backend;
}
