#pragma once
// The handlers of the TOC server's DATA messages, one file each, called by the read handler
// with the frame's message text (its data less the NUL bytes some servers put at its end).
#include <string>
#include <string_view>

struct toc_state;
struct flap_frame;

void toc_on_update_buddy(toc_state& toc, const std::string& message);
void toc_on_im_in(toc_state& toc, const std::string& message);
void toc_on_config(toc_state& toc, const std::string& message);
void toc_on_error_message(toc_state& toc, const std::string& message);
void toc_on_eviled(toc_state& toc, const std::string& message);
void toc_on_pause(toc_state& toc);
// The chat rooms' messages (toc/msg_chat.cpp).
void toc_on_chat_join(toc_state& toc, const std::string& message);
void toc_on_chat_update_buddy(toc_state& toc, const std::string& message);
void toc_on_chat_in(toc_state& toc, const std::string& message);
void toc_on_chat_invite(toc_state& toc, const std::string& message);
void toc_on_chat_left(toc_state& toc, const std::string& message);
// ERROR:950: the room (by the name or the id the server gave) cannot be joined.
void toc_on_chat_refused(toc_state& toc, std::string_view room);
void toc_on_unknown_frame(toc_state& toc, const flap_frame& frame, const std::string& message);
