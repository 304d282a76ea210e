#include "text/html2text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "text/bytes.h"
#include "text/charset.h"

namespace {

using std::size_t;
constexpr auto npos = std::string_view::npos;

// Upper case as the ANSI code page (Windows-1252) has it: ASCII letters, the accented
// letters of 0xC0-0xFE but for the multiplication and division signs, and the four letters
// of 0x80-0x9F with their small forms. Tag replacement compares with this table.
constexpr std::array<unsigned char, 256> make_upper_1252() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 32);
  t[0x9A] = 0x8A;
  t[0x9C] = 0x8C;
  t[0x9E] = 0x8E;
  t[0xFF] = 0x9F;
  return t;
}
constexpr std::array<unsigned char, 256> kUpper1252 = make_upper_1252();

bool same_1252(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (kUpper1252[static_cast<unsigned char>(a[i])] !=
        kUpper1252[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}

bool starts_with_1252(std::string_view s, size_t at, std::string_view pattern) {
  return at <= s.size() && s.size() - at >= pattern.size() &&
         same_1252(s.substr(at, pattern.size()), pattern);
}

size_t find_char(std::string_view s, char c, size_t from) {
  return from >= s.size() ? npos : s.find(c, from);
}

// First "<p" or "<P" at or after `from`. A plain loop: in the texts that matter here nearly
// every byte can be a "<", where a call per "<" costs more than looking at each byte.
size_t find_p_tag(std::string_view s, size_t from) {
  for (size_t at = from; at + 1 < s.size(); ++at)
    if (s[at] == '<' && (s[at + 1] == 'p' || s[at + 1] == 'P')) return at;
  return npos;
}

// Where `tag` (lower case, beginning with "<") first stands in `s`, ASCII case ignored.
size_t find_tag_ascii_nocase(std::string_view s, std::string_view tag) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t lt = 0; lt + tag.size() <= s.size(); ++lt) {
    if (s[lt] != '<') continue;
    size_t i = 1;
    while (i < tag.size() && lower(s[lt + i]) == tag[i]) ++i;
    if (i == tag.size()) return lt;
  }
  return npos;
}

// Only the body, when the text has one.
std::string_view body_part(std::string_view s) {
  const size_t body = find_tag_ascii_nocase(s, "<body");
  if (body == npos) return s;
  s.remove_prefix(body);
  const size_t gt = s.find('>');
  if (gt != npos) s.remove_prefix(gt + 1);
  const size_t end = find_tag_ascii_nocase(s, "</body>");
  if (end != npos) s = s.substr(0, end);
  return s;
}

// Source line breaks go, and each run of spaces becomes one space. Collapsing pairs until none
// is left ends in exactly that, and CR / LF are gone before spaces are looked at, so spaces on
// both sides of a removed line break form one run.
std::string drop_breaks_and_collapse_spaces(std::string_view s) {
  // Written through a pointer: a string append per byte costs more than the test itself.
  std::string out(s.size(), '\0');
  char* const first = out.data();
  char* p = first;
  for (const char c : s) {
    if (c == '\r' || c == '\n') continue;
    if (c == ' ' && p != first && p[-1] == ' ') continue;
    *p++ = c;
  }
  out.resize(static_cast<size_t>(p - first));
  return out;
}

// "<br>" to one line break, "</div>" to two. Neither pattern can overlap the other, and what
// replaces them holds no "<", so one pass does both steps.
std::string replace_breaks(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  size_t i = 0;
  for (size_t lt = 0; lt < s.size(); ++lt) {
    // Most "<" begin neither tag: one byte tells.
    if (s[lt] != '<' || lt + 1 == s.size() ||
        (s[lt + 1] != '/' && kUpper1252[static_cast<unsigned char>(s[lt + 1])] != 'B'))
      continue;
    if (starts_with_1252(s, lt, "<br>")) {
      out.append(s.substr(i, lt - i));
      out += "\r\n";
      i = lt + 4;
    } else if (starts_with_1252(s, lt, "</div>")) {
      out.append(s.substr(i, lt - i));
      out += "\r\n\r\n";
      i = lt + 6;
    } else {
      continue;
    }
    lt = i - 1;
  }
  if (i < s.size()) out.append(s.substr(i));
  return out;
}

// ASCII letters compared without case, everything else exactly.
bool same_ascii_nocase(std::string_view s, size_t at, std::string_view pattern) {
  if (at > s.size() || s.size() - at < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = s[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != pattern[i]) return false;
  }
  return true;
}

size_t find_ascii_nocase(std::string_view s, std::string_view pattern, size_t from) {
  for (size_t at = from; at < s.size(); at = at + 1) {
    at = s.find(pattern[0], at);
    if (at == npos) break;
    if (same_ascii_nocase(s, at, pattern)) return at;
  }
  return npos;
}

// The address of a link tag (from "<a " to its ">"): the value of its " href=", in double or
// single quotes or up to the next space; nothing when there is none, when the quote is not
// closed inside the tag, or when the address holds a "<", which would make a tag of its own.
std::string_view link_address(std::string_view tag) {
  const size_t href = find_ascii_nocase(tag, " href=", 0);
  if (href == npos) return {};
  std::string_view value = tag.substr(href + 6);
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
    const size_t close = value.find(value.front(), 1);
    if (close == npos) return {};
    value = value.substr(1, close - 1);
  } else {
    value = value.substr(0, std::min(value.find(' '), value.size()));
  }
  if (value.find('<') != npos) return {};
  return value;
}

// Links keep their address: "<a href=URL>text</a>" gets " (URL)" after its text, or the URL
// alone when the text is empty, and nothing more when the text is the URL itself. The tags
// themselves go later with every other tag. A link is "<a " to the first ">" after it and its
// text runs to the first "</a>" after that; the walk goes on after that "</a>", or after the
// tag when it made no link.
std::string keep_link_addresses(std::string_view s) {
  std::string out;
  size_t i = 0;     // s[0, i) is in out already
  size_t from = 0;  // where the next "<a " is looked for
  for (;;) {
    const size_t lt = find_ascii_nocase(s, "<a ", from);
    if (lt == npos) break;
    const size_t gt = find_char(s, '>', lt);
    if (gt == npos) break;
    const std::string_view url = link_address(s.substr(lt, gt - lt));
    if (url.empty()) {
      from = gt + 1;
      continue;
    }
    const size_t close = find_ascii_nocase(s, "</a>", gt + 1);
    if (close == npos) break;  // no later link can have an end either
    const std::string_view text = s.substr(gt + 1, close - gt - 1);
    out.append(s.substr(i, close - i));
    if (text.empty()) {
      out.append(url);
    } else if (text != url) {
      out.append(" (").append(url).append(")");
    }
    i = close;
    from = close + 4;
  }
  if (i == 0) return std::string(s);
  out.append(s.substr(i));
  return out;
}

// True when no tag holds another "<" before its ">": every "<" that has a ">" after it meets
// that ">" before the next "<". (A "<" with no ">" after it is fine; only the last one can be.)
// In such text every occurrence of a cut is exactly one whole tag, no removal can join two
// pieces into a new tag, and the tag loops come down to one left-to-right pass.
bool tags_are_simple(std::string_view s) {
  bool open = false;  // a "<" seen and no ">" after it yet
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '>') {
      open = false;
    } else if (s[i] == '<') {
      if (open) return s.find('>', i) == npos;
      open = true;
    }
  }
  return true;
}

// The tag loops for simple tags: a "<p" tag becomes two line breaks, every other tag goes,
// and from a "<" without a ">" after it the text is kept as it stands.
std::string replace_simple_tags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const size_t lt = s.find('<', i);
    if (lt == npos) break;
    out.append(s.substr(i, lt - i));
    const size_t gt = find_char(s, '>', lt + 1);
    if (gt == npos) {
      i = lt;
      break;
    }
    if (s[lt + 1] == 'p' || s[lt + 1] == 'P') out += "\r\n\r\n";
    i = gt + 1;
  }
  if (i < s.size()) out.append(s.substr(i));
  return out;
}

// One tag loop (the "<p" loop or the "<" loop) for text in which a tag may hold another "<".
// Taken literally, each pass finds the first tag, cuts it, and replaces every copy of the cut
// in the whole text, so that the text left by one pass decides the next cut: a pass per
// distinct tag over the whole text. The same result comes from one left-to-right walk:
//
// - The text is a row of pieces, each ending at a ">" (the last may have none). A cut holds
//   exactly one ">", its last byte, so every copy of a cut is the tail of one piece, from one
//   of its markers (a "<", or for the "<p" loop a "<p") to its ">". A pass replaces such tails
//   and glues what is left of the piece to the front of the piece after it; a piece changes in
//   no other way.
// - Passes are numbered. Whatever stands before the first marker is never touched again, and
//   the pieces after it change only through earlier passes, so the walk works out each piece's
//   state lazily when it gets there: a piece is cut by the first pass after it last changed
//   whose cut equals one of its tails. A piece glued together at pass t was left alone by the
//   passes before t up to then, which is what the stack of frames below keeps apart: each
//   frame's bound is the last pass it may look at.
// - Tails are compared through hashes of the buffer's prefixes, and a candidate is confirmed
//   byte by byte before it counts, so a collision can cost time but never change the text.
class TagLoop {
 public:
  TagLoop(std::string_view text, bool paragraphs)
      : in_(text), paragraphs_(paragraphs), with_(paragraphs ? "\r\n\r\n" : "") {
    // The array only ever grows, by doubling, so that appends do not resize it each time:
    // hash_[buf_.size()] is the last one in use.
    hash_.resize(64);
    pow_.push_back(1);
    // Eight bits or more per byte of text: a pass per ">" at most, so few false hits.
    filter_.resize(std::clamp<size_t>(std::bit_ceil(text.size() * 8), 1024, size_t{1} << 20) / 64);
  }

  std::string run() {
    std::string& out = out_;
    out.reserve(in_.size());
    // The bottom frame is the piece the passes come to next; it may look at every pass so far.
    frames_.push_back({0, kNow, 0, kChecking});
    append_next_piece();
    for (;;) {
      frame& f = frames_.back();
      if (f.pending != kChecking) {
        // A glued piece's right-hand neighbour, as it stood before pass f.pending, lies after
        // child_start_: that pass cuts its tail too if the tail is a copy of the same cut.
        const cut_entry& c = cuts_[cut_of_pass_[static_cast<size_t>(f.pending - 1)]];
        if (tail_is(child_start_, c)) {
          cut_tail(buf_.size() - c.size);
          push_child(f.pending - 1);
          continue;
        }
        f.last_change = f.pending;
        f.pending = kChecking;
        continue;
      }
      const int bound = f.bound == kNow ? now_ : f.bound;
      if (const auto tail = first_cut(f.start, f.last_change, bound)) {
        cut_tail(tail->at);
        f.pending = tail->pass;
        push_child(tail->pass - 1);
        continue;
      }
      if (frames_.size() > 1) {
        child_start_ = f.start;
        frames_.pop_back();
        continue;
      }
      // The bottom piece, up to date with every pass so far.
      if (!terminated(0)) {
        out += buf_;  // the loop stops at a marker with no ">" after it
        return std::move(out);
      }
      if (marks_.empty()) {
        out += buf_;
        clear();
        f.last_change = 0;
        append_next_piece();
        continue;
      }
      // The next pass: its cut is this piece's tail from its first marker.
      const size_t at = marks_.front();
      ++now_;
      add_cut(at);
      out.append(buf_, 0, at);
      out += with_;
      clear();
      f.pending = now_;
      push_child(now_ - 1);
    }
  }

 private:
  static constexpr int kNow = -1;       // a bound that follows the passes as they are made
  static constexpr int kChecking = -1;  // no pass waiting for the right-hand neighbour
  static constexpr int kNoPass = -1;
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint64_t kBase = 0x100000001B3ull;

  struct frame {
    size_t start;     // the frame's piece is buf_[start, end)
    int bound;        // the last pass this piece may be cut by, or kNow
    int last_change;  // the pass that last changed the piece (0: as in the input)
    int pending;      // the pass that cut its tail, while the neighbour is worked out
  };
  struct cut_entry {
    size_t from;  // the cut is cut_text_[from, from + size)
    size_t size;
    std::uint64_t hash;
    int first_pass;
    std::uint32_t next;   // the next cut with the same key
    std::uint32_t later;  // its passes after the first (in later_), or kNone: rarely any
  };
  struct found {
    size_t at;
    int pass;
  };

  bool terminated(size_t start) const { return buf_.size() > start && buf_.back() == '>'; }

  bool marker_at(size_t at) const {
    if (buf_[at] != '<') return false;
    return !paragraphs_ || (at + 1 < buf_.size() && (buf_[at + 1] == 'p' || buf_[at + 1] == 'P'));
  }

  void append(std::string_view s) {
    size_t i = buf_.size();
    buf_.append(s);
    if (hash_.size() <= buf_.size()) hash_.resize(std::max(buf_.size() + 1, hash_.size() * 2));
    // A "<p" marker cannot straddle two appends: every append after a cut begins after the
    // replacement (which ends in LF) or at the start of a piece, never after a "<" of its own.
    if (marks_.empty()) {
      // Every tail begins at a marker, so the hashes only have to agree from the first one on:
      // up to it there is nothing to hash.
      while (i < buf_.size() && !(buf_[i] == '<' && marker_at(i))) hash_[++i] = 0;
      if (i == buf_.size()) return;
    }
    std::uint64_t h = hash_[i];
    for (; i < buf_.size(); ++i) {
      const char ch = buf_[i];
      h = h * kBase + kUpper1252[static_cast<unsigned char>(ch)] + 1;
      hash_[i + 1] = h;
      if (ch == '<' && marker_at(i)) marks_.push_back(i);
    }
  }

  void append_next_piece() {
    if (next_ >= in_.size()) return;
    const size_t gt = in_.find('>', next_);
    const size_t end = gt == npos ? in_.size() : gt + 1;
    append(in_.substr(next_, end - next_));
    next_ = end;
  }

  void push_child(int bound) {
    if (frames_.size() == 1 && marks_.empty()) {
      // What the bottom piece holds so far stands before any marker it can come to have, so
      // it is final: a long run of glued remains need not stay in the buffer.
      out_ += buf_;
      clear();
    }
    frames_.push_back({buf_.size(), bound, 0, kChecking});
    append_next_piece();
  }

  // The tail from `at` is replaced: what is left of the piece is glued to the next one.
  void cut_tail(size_t at) {
    buf_.resize(at);
    while (!marks_.empty() && marks_.back() >= at) marks_.pop_back();
    append(with_);
  }

  void clear() {
    buf_.clear();
    marks_.clear();
  }

  std::uint64_t tail_hash(size_t at) const {
    const size_t end = buf_.size();
    return hash_[end] - hash_[at] * pow_[end - at];
  }

  static std::uint64_t key(std::uint64_t hash, size_t size) {
    return hash ^ (static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ull);
  }

  bool same_as_tail(size_t at, const cut_entry& c) const {
    if (buf_.size() - at != c.size) return false;
    const std::string_view tail = std::string_view(buf_).substr(at);
    const std::string_view cut = std::string_view(cut_text_).substr(c.from, c.size);
    return same_1252(tail, cut);
  }

  // Whether the piece after `start` ends in a copy of `c`.
  bool tail_is(size_t start, const cut_entry& c) const {
    if (!terminated(start) || buf_.size() - start < c.size) return false;
    const size_t at = buf_.size() - c.size;
    return marker_at(at) && tail_hash(at) == c.hash && same_as_tail(at, c);
  }

  // The index: open addressing from a cut's key to the first cut with that key.
  struct index_slot {
    std::uint32_t key;  // the key's low half: the cuts' own sizes and bytes settle the rest
    std::uint32_t cut = kNone;
  };
  static size_t home(std::uint32_t k) { return static_cast<size_t>((k ^ (k >> 16)) * 0x9E3779B1u); }
  index_slot& slot(std::uint32_t k) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(k) & mask;; i = (i + 1) & mask)
      if (slots_[i].cut == kNone || slots_[i].key == k) return slots_[i];
  }
  // Most tails are no cut at all: a bit per key hash, small enough to stay in the cache, turns
  // most of them away before the index is read.
  size_t filter_bit(std::uint64_t k) const {
    return static_cast<size_t>(k >> 40) & (filter_.size() * 64 - 1);
  }
  bool filter_has(std::uint64_t k) const {
    const size_t b = filter_bit(k);
    return (filter_[b / 64] >> (b % 64)) & 1;
  }
  void filter_add(std::uint64_t k) {
    const size_t b = filter_bit(k);
    filter_[b / 64] |= std::uint64_t{1} << (b % 64);
  }
  std::uint32_t lookup(std::uint64_t k) const {
    if (slots_.empty() || !filter_has(k)) return kNone;
    const auto k32 = static_cast<std::uint32_t>(k);
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(k32) & mask;; i = (i + 1) & mask)
      if (slots_[i].cut == kNone || slots_[i].key == k32) return slots_[i].cut;
  }
  void grow_index() {
    std::vector<index_slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    for (const index_slot& s : old)
      if (s.cut != kNone) slot(s.key) = s;
  }

  void add_cut(size_t at) {
    const size_t n = buf_.size() - at;
    while (pow_.size() <= n) pow_.push_back(pow_.back() * kBase);
    const std::uint64_t h = tail_hash(at);
    const std::uint64_t k = key(h, n);
    for (std::uint32_t i = lookup(k); i != kNone; i = cuts_[i].next)
      if (same_as_tail(at, cuts_[i])) {
        if (cuts_[i].later == kNone) {
          cuts_[i].later = static_cast<std::uint32_t>(later_.size());
          later_.emplace_back();
        }
        later_[cuts_[i].later].push_back(now_);
        cut_of_pass_.push_back(i);
        return;
      }
    if ((keys_used_ + 1) * 2 > slots_.size()) grow_index();
    filter_add(k);
    index_slot& head = slot(static_cast<std::uint32_t>(k));
    if (head.cut == kNone) ++keys_used_;
    const auto index = static_cast<std::uint32_t>(cuts_.size());
    cuts_.push_back({cut_text_.size(), n, h, now_, head.cut, kNone});
    cut_text_.append(buf_, at, n);
    head = {static_cast<std::uint32_t>(k), index};
    cut_of_pass_.push_back(index);
    const auto pos = std::lower_bound(sizes_.begin(), sizes_.end(), n);
    if (pos == sizes_.end() || *pos != n) sizes_.insert(pos, n);
  }

  int first_pass_after(const cut_entry& c, int after) const {
    if (c.first_pass > after) return c.first_pass;
    if (c.later == kNone) return kNoPass;
    const std::vector<int>& later = later_[c.later];
    const auto p = std::upper_bound(later.begin(), later.end(), after);
    return p == later.end() ? kNoPass : *p;
  }

  // The first pass in (after, bound] whose cut is a tail of the piece buf_[start, end).
  std::optional<found> first_cut(size_t start, int after, int bound) const {
    if (bound <= after || sizes_.empty() || !terminated(start)) return std::nullopt;
    const size_t end = buf_.size();
    const size_t from = end - std::min(end - start, sizes_.back());
    const auto lo = std::lower_bound(marks_.begin(), marks_.end(), from);
    std::optional<found> best;
    auto probe = [&](size_t at) {
      const size_t n = end - at;
      for (std::uint32_t i = lookup(key(tail_hash(at), n)); i != kNone; i = cuts_[i].next) {
        const cut_entry& c = cuts_[i];
        if (c.size != n) continue;
        const int pass = first_pass_after(c, after);
        if (pass == kNoPass || pass > bound || (best && pass >= best->pass)) continue;
        if (!same_as_tail(at, c)) continue;
        best = found{at, pass};
      }
    };
    // Whichever is shorter: the markers near enough to the end, or the sizes cuts have.
    if (static_cast<size_t>(marks_.end() - lo) <= sizes_.size()) {
      for (auto m = lo; m != marks_.end(); ++m) probe(*m);
    } else {
      for (const size_t n : sizes_) {
        if (n > end - start) break;
        if (marker_at(end - n)) probe(end - n);
      }
    }
    return best;
  }

  std::string_view in_;
  std::string out_;
  size_t next_ = 0;  // where the next untouched piece of the input starts
  const bool paragraphs_;
  const std::string_view with_;
  std::string buf_;
  std::vector<std::uint64_t> hash_;  // hash_[i]: of the case-folded buf_[0, i)
  std::vector<std::uint64_t> pow_;   // kBase to the power of i, up to the longest cut
  std::vector<size_t> marks_;        // positions of the markers in buf_, increasing
  std::vector<frame> frames_;
  size_t child_start_ = 0;  // where the frame just finished began
  int now_ = 0;             // passes made so far
  std::vector<cut_entry> cuts_;
  std::vector<std::vector<int>> later_;
  std::string cut_text_;
  std::vector<std::uint32_t> cut_of_pass_;  // [pass - 1]
  std::vector<index_slot> slots_;
  std::vector<std::uint64_t> filter_;  // a bit set
  size_t keys_used_ = 0;
  std::vector<size_t> sizes_;  // the distinct sizes of cuts, increasing
};

// The "<p" loop, then the "<" loop, each walked only when it needs to be. The "<p" loop leaves
// no "<p" with a ">" after it, so when its result has simple tags, the one pass for simple
// tags is the "<" loop.
std::string replace_tags_in_order(std::string_view s) {
  std::string t = find_p_tag(s, 0) == npos ? std::string(s) : TagLoop(s, true).run();
  return tags_are_simple(t) ? replace_simple_tags(t) : TagLoop(t, false).run();
}

struct reference {
  std::string_view name;
  char character;
};

// In this order: each row works on what the rows before it left, so "&amp;lt;" ends as "<"
// while "&amp;eacute;" ends as "&eacute;".
constexpr reference kReferences[] = {
    {"&#36;", '\x24'},    {"&#37;", '\x25'},    {"&#187;", '\xBB'},   {"&aacute;", '\xE1'},
    {"&atilde;", '\xE3'}, {"&ccedil;", '\xE7'}, {"&eacute;", '\xE9'}, {"&ecirc;", '\xEA'},
    {"&iacute;", '\xED'}, {"&oacute;", '\xF3'}, {"&ocirc;", '\xF4'},  {"&otilde;", '\xF5'},
    {"&Aacute;", '\xC1'}, {"&Atilde;", '\xC3'}, {"&Ccedil;", '\xC7'}, {"&Eacute;", '\xC9'},
    {"&Ecirc;", '\xCA'},  {"&Iacute;", '\xCD'}, {"&Oacute;", '\xD3'}, {"&Ocirc;", '\xD4'},
    {"&Otilde;", '\xD5'}, {"&amp;", '\x26'},    {"&quot;", '\x22'},   {"&lt;", '\x3C'},
    {"&gt;", '\x3E'},     {"&nbsp;", '\x20'},   {"&copy;", '\xA9'},   {"&reg;", '\xAE'},
    {"&raquo;", '\xBB'},  {"&Uacute;", '\xDA'}, {"&uacute;", '\xFA'}, {"&uuml;", '\xFC'},
};

// For each byte, the rows of the table whose name has it second, as a bit set.
constexpr std::array<std::uint32_t, 256> make_rows_by_second_byte() {
  std::array<std::uint32_t, 256> t{};
  for (size_t row = 0; row < std::size(kReferences); ++row)
    t[static_cast<unsigned char>(kReferences[row].name[1])] |= std::uint32_t{1} << row;
  return t;
}
constexpr std::array<std::uint32_t, 256> kRowsBySecondByte = make_rows_by_second_byte();

// The rows in `rows` (a bit per row) over the whole text in one pass. Rows 1 to 21 give bytes
// that no reference holds, and so do rows 23 to 32: within either group no row's replacement
// can make or break a match of another row (two matches never overlap: each runs from its "&"
// to the first ";" after it), so the rows of a group can all be done at each "&" in turn. Row
// 22 gives "&", which the rows after it read as a new start, so it is a pass of its own.
// `utf8`: each character goes in as UTF-8 instead of the Windows-1252 byte.
void decode_rows(std::string& t, std::uint32_t rows, bool utf8) {
  size_t amp = t.find('&');
  if (amp == npos) return;
  std::string out(t, 0, amp);
  size_t i = amp;
  for (; amp != npos; amp = t.find('&', amp + 1)) {
    if (amp + 1 >= t.size()) break;
    const std::string_view rest = std::string_view(t).substr(amp);
    for (std::uint32_t m = rows & kRowsBySecondByte[static_cast<unsigned char>(rest[1])]; m != 0;
         m &= m - 1) {
      const reference& ref = kReferences[std::countr_zero(m)];
      if (rest.starts_with(ref.name)) {
        out.append(t, i, amp - i);
        if (utf8)
          out += text::cp1252_to_utf8(std::string_view(&ref.character, 1));
        else
          out += ref.character;
        i = amp + ref.name.size();
        amp = i - 1;
        break;
      }
    }
  }
  out.append(t, i, npos);
  t = std::move(out);
}

void decode_references(std::string& t, bool utf8) {
  decode_rows(t, (std::uint32_t{1} << 21) - 1, utf8);
  decode_rows(t, std::uint32_t{1} << 21, utf8);
  decode_rows(t, ~((std::uint32_t{1} << 22) - 1), utf8);
}

}  // namespace

void decode_references_as_utf8(std::string& text) { decode_references(text, true); }

std::string cut_between(std::string_view text, std::string_view start, std::string_view end) {
  const long from = text::pos_nocase(start, text);
  if (from == 0) return {};
  const long to = text::pos_nocase(end, text, from + static_cast<long>(start.size()));
  if (to == 0) return {};
  return text::copy(text, from, to + static_cast<long>(end.size()) - from);
}

std::string html_markup_to_text(std::string_view html) {
  std::string t = drop_breaks_and_collapse_spaces(body_part(html));
  t = keep_link_addresses(replace_breaks(t));
  return tags_are_simple(t) ? replace_simple_tags(t) : replace_tags_in_order(t);
}

std::string html_to_text(std::string_view html) {
  std::string t = html_markup_to_text(html);
  decode_references(t, false);
  return t;
}
