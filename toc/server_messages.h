#pragma once
// The handlers of the TOC server's DATA messages, one file each, called by the read handler
// with the frame's message text (its data less the NUL bytes some servers put at its end).
#include <string>

struct TGateway;
struct flap_frame;

void toc_on_update_buddy(TGateway& gw, const std::string& message);
void toc_on_im_in(TGateway& gw, const std::string& message);
void toc_on_config(TGateway& gw, const std::string& message);
void toc_on_error_message(TGateway& gw, const std::string& message);
void toc_on_pause(TGateway& gw);
void toc_on_unknown_frame(TGateway& gw, const flap_frame& frame, const std::string& message);
