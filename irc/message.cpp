#include "irc/message.h"

#include <algorithm>

#include "text/bytes.h"

namespace {

// message-tags: \: is ";", \s a space, \\ a backslash, \r and \n CR and LF; a backslash before
// any other byte is dropped, and one at the very end too.
std::string unescape_tag_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out.push_back(value[i]);
      continue;
    }
    if (++i == value.size()) break;
    switch (value[i]) {
      case ':':
        out.push_back(';');
        break;
      case 's':
        out.push_back(' ');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      default:
        out.push_back(value[i]);
        break;
    }
  }
  return out;
}

void read_tags(std::string_view tags, irc_message& out) {
  for (std::size_t from = 0; from < tags.size();) {
    std::size_t end = tags.find(';', from);
    if (end == std::string_view::npos) end = tags.size();
    const std::string tag =
        text::copy(tags, static_cast<long>(from) + 1, static_cast<long>(end - from));
    from = end + 1;
    if (tag.empty()) continue;
    const long eq = text::pos("=", tag);
    if (eq == 0)
      out.tags.emplace_back(tag, std::string());
    else
      out.tags.emplace_back(text::left(tag, eq - 1),
                            unescape_tag_value(text::copy_from(tag, eq + 1)));
  }
}

}  // namespace

irc_message read_irc_message(std::string_view line) {
  irc_message out;
  std::size_t at = 0;
  auto skip_spaces = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  // The word from `at` to the next space or the end.
  auto next_word = [&] {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    std::string word = text::copy(line, static_cast<long>(at) + 1, static_cast<long>(end - at));
    at = end;
    return word;
  };
  skip_spaces();
  if (at < line.size() && line[at] == '@') {
    ++at;
    read_tags(next_word(), out);
    skip_spaces();
  }
  if (at < line.size() && line[at] == ':') {
    ++at;
    out.source = next_word();
    skip_spaces();
  }
  out.command = next_word();
  for (skip_spaces(); at < line.size(); skip_spaces()) {
    if (line[at] == ':') {
      out.params.push_back(text::copy_from(line, static_cast<long>(at) + 2));
      out.trailing = true;
      break;
    }
    out.params.push_back(next_word());
  }
  return out;
}

void wipe(irc_message& message) {
  for (auto& [name, value] : message.tags) {
    text::wipe(name);
    text::wipe(value);
  }
  text::wipe(message.source);
  text::wipe(message.command);
  for (auto& p : message.params) text::wipe(p);
}
