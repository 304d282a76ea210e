#pragma once
// UHTML2Text: the HTML of an incoming instant message to plain text with CR LF line breaks.
#include <string>
#include <string_view>

std::string html_to_text(std::string_view html);
// html_to_text without its last step: the body, line breaks and tags done, the character
// references still as written.
std::string html_markup_to_text(std::string_view html);
// html_to_text's last step, the character references it knows, each written as UTF-8.
void decode_references_as_utf8(std::string& text);
// The text from the first `start` marker through the first `end` marker after it (ASCII case
// ignored); empty when either is missing.
std::string cut_between(std::string_view text, std::string_view start, std::string_view end);
