#include "gateway/gateway.h"

#include <string>

#include "gateway/hidden_texts.h"
#include "irc/toc_glue.h"
#include "plugin/alerts.h"
#include "prefs/page.h"

TGateway::TGateway() : irc(hidden::k_version_text, hidden::k_reply_004_text) {
  status_line.status = kFirstStatusText;
  toc.callbacks = irc_toc_callbacks(irc);
  irc.status_shown = [this](std::string_view text) {
    note_status(*this, text);
    if (page.Checkbox2 && page.Checkbox2->checked()) RaiseTrayAlert("Gate-link", std::string(text));
  };
}

void TGateway::use_platform(platform::Platform& backend) {
  platform = &backend;
  toc.platform = &backend;
  irc.platform = &backend;
}
