#pragma once
// The records exchanged with the host, field by field, and the few helpers every record
// builder uses. The host is 32-bit: there every pointer and handle is 4 bytes and the layouts
// below are exactly the host's (asserted at the end of this file). On a 64-bit build the same
// fields come in the same order with natural pointer size and alignment.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/windows.h"
#include "plugin/callconv.h"

// The host's request function: our GUID text, the request name, the request's record (for
// "listSuppressRedraw" the plain value itself).
using THostCallback = std::int32_t(GL_CDECL*)(const char* guid, const char* request, void* data);

// Handed to the host in a tray alert record. Only the event name, the text and the user data
// are read; the first two arguments belong to the host.
using TAlertCallback = std::int32_t(GL_CDECL*)(void* a1, void* a2, const char* event,
                                               const char* text, void* user_data);

// Handed to the host in a broadcast record; the third argument names the broadcast.
using TBroadcastCallback = std::int32_t(GL_CDECL*)(void* a1, void* a2, const char* name, void* a4,
                                                   void* a5);

// With "load". The host owns it; the first fields are read, the last five filled in.
struct TLoadRecord {
  std::int32_t host_size;      // not read
  const char* settings_dir;    // ends with a path separator
  const char* host_text;       // copied, not used further
  std::int32_t host_reserved;  // not read
  THostCallback callback;
  char guid[128];
  char identity_1[256];
  char identity_2[256];
  char version_text[64];
  char identity_3[1024];
};

// With "dialogAdd" and "dialogRemove".
struct TDialogRecord {
  std::int32_t size;
  platform::WindowHandle window;
};

// One sub-page of a "prefsInitialize" request, chained in page order.
struct TPrefsNode {
  std::int32_t size;
  const char* name;
  TPrefsNode* next;  // null after the last
};

// With "prefsInitialize".
struct TPrefsInitRecord {
  std::int32_t size;
  std::int32_t option;
  const char* top_name;
  TPrefsNode* first_node;  // null when the item has one page only
};

// Written into the show record on every show.
struct TPrefsPageInfo {
  std::int32_t size;
  char short_text[128];
  char long_text[1024];
  std::int32_t bitmap;
};

// With "prefsShow". The host owns it.
struct TPrefsShowRecord {
  std::int32_t host_size;  // not read
  std::int32_t show;       // 1 show, 0 hide, anything else nothing
  const char* top_name;    // in: the top page's name; out on show: the shown page's own name
  const char* sub_name;    // null for the top page itself
  platform::WindowHandle parent;
  std::int32_t x;
  std::int32_t y;
  TPrefsPageInfo page_info;
};

// With "prefsAction". The host owns it.
struct TPrefsActionRecord {
  std::int32_t host_size;  // not read
  std::int32_t action;     // 0 cancel, 1 apply, 2 apply and close
};

// With "systraySetAlert".
struct TSystrayAlertRecord {
  std::int32_t size;
  const char* text;
  const char* second_text;
  std::int32_t param_1;
  std::int32_t param_2;
  std::int32_t param_3;
  TAlertCallback callback;
  void* user_data;
};

// With "messageBroadcastEnable" and "messageBroadcastDisable".
struct TBroadcastRecord {
  std::int32_t size;
  std::int32_t id;
  TBroadcastCallback callback;
  void* user_data;
};

// Zeroes `size` bytes at `record` and stores `size` as an int32 at its start.
void init_record(void* record, std::size_t size);
template <class R>
void init_record(R& record) {
  init_record(&record, sizeof(R));
}

// Zeroes the `width` bytes of `field` and copies at most width - 1 bytes of `text` to its
// start, so the field always ends with a zero byte. A null text copies nothing.
void fixed_copy(char* field, std::size_t width, const char* text);
void fixed_copy(char* field, std::size_t width, std::string_view text);
template <std::size_t N>
void fixed_copy(char (&field)[N], std::string_view text) {
  fixed_copy(field, N, text);
}
template <std::size_t N>
void fixed_copy(char (&field)[N], const char* text) {
  fixed_copy(field, N, text);
}

// A null text read as the empty one.
inline const char* text_or_empty(const char* text) { return text ? text : ""; }
// Exact comparison, byte for byte; null reads as empty.
bool texts_equal(const char* a, const char* b);

// Heap texts, as the page names are kept: a block of length + 1 bytes.
// A copy of `text` on the heap; null for null.
char* heap_text_dup(const char* text);
// Frees the block and sets the holder to null; nothing when it is null already.
void heap_text_release(char*& holder);
// Release, then duplicate.
void heap_text_replace(char*& holder, const char* text);

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TDialogRecord) == 8);
static_assert(offsetof(TDialogRecord, window) == 4);

static_assert(sizeof(TPrefsNode) == 12);
static_assert(offsetof(TPrefsNode, name) == 4);
static_assert(offsetof(TPrefsNode, next) == 8);

static_assert(sizeof(TPrefsInitRecord) == 16);
static_assert(offsetof(TPrefsInitRecord, option) == 4);
static_assert(offsetof(TPrefsInitRecord, top_name) == 8);
static_assert(offsetof(TPrefsInitRecord, first_node) == 12);

static_assert(sizeof(TSystrayAlertRecord) == 32);
static_assert(offsetof(TSystrayAlertRecord, text) == 4);
static_assert(offsetof(TSystrayAlertRecord, second_text) == 8);
static_assert(offsetof(TSystrayAlertRecord, param_1) == 12);
static_assert(offsetof(TSystrayAlertRecord, param_2) == 16);
static_assert(offsetof(TSystrayAlertRecord, param_3) == 20);
static_assert(offsetof(TSystrayAlertRecord, callback) == 24);
static_assert(offsetof(TSystrayAlertRecord, user_data) == 28);

static_assert(sizeof(TBroadcastRecord) == 16);
static_assert(offsetof(TBroadcastRecord, id) == 4);
static_assert(offsetof(TBroadcastRecord, callback) == 8);
static_assert(offsetof(TBroadcastRecord, user_data) == 12);

static_assert(sizeof(TLoadRecord) == 1748);
static_assert(offsetof(TLoadRecord, settings_dir) == 4);
static_assert(offsetof(TLoadRecord, host_text) == 8);
static_assert(offsetof(TLoadRecord, callback) == 16);
static_assert(offsetof(TLoadRecord, guid) == 20);
static_assert(offsetof(TLoadRecord, identity_1) == 148);
static_assert(offsetof(TLoadRecord, identity_2) == 404);
static_assert(offsetof(TLoadRecord, version_text) == 660);
static_assert(offsetof(TLoadRecord, identity_3) == 724);

static_assert(offsetof(TPrefsShowRecord, show) == 4);
static_assert(offsetof(TPrefsShowRecord, top_name) == 8);
static_assert(offsetof(TPrefsShowRecord, sub_name) == 12);
static_assert(offsetof(TPrefsShowRecord, parent) == 16);
static_assert(offsetof(TPrefsShowRecord, x) == 20);
static_assert(offsetof(TPrefsShowRecord, y) == 24);
static_assert(offsetof(TPrefsShowRecord, page_info) == 28);
static_assert(sizeof(TPrefsShowRecord) == 28 + 1160);

static_assert(offsetof(TPrefsActionRecord, action) == 4);
#endif

// The same on every target: no pointers inside.
static_assert(sizeof(TPrefsPageInfo) == 1160);
static_assert(offsetof(TPrefsPageInfo, short_text) == 4);
static_assert(offsetof(TPrefsPageInfo, long_text) == 132);
static_assert(offsetof(TPrefsPageInfo, bitmap) == 1156);
