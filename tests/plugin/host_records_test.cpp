// The host records on this build's target, the record helpers, and the two exports.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/alerts.h"
#include "plugin/host_records.h"
#include "plugin/prefs_pages.h"

namespace {

// Lays fields out one after another with natural alignment, as the host's 32-bit compiler
// does with 4-byte pointers; on a 64-bit build the same rule gives the 8-byte-pointer layout.
class Layout {
 public:
  std::size_t field(std::size_t size, std::size_t align) {
    offset_ = (offset_ + align - 1) / align * align;
    const std::size_t at = offset_;
    offset_ += size;
    max_align_ = std::max(max_align_, align);
    return at;
  }
  std::size_t int32() { return field(4, 4); }
  std::size_t ptr() { return field(sizeof(void*), alignof(void*)); }
  std::size_t chars(std::size_t n) { return field(n, 1); }
  std::size_t size() const { return (offset_ + max_align_ - 1) / max_align_ * max_align_; }

 private:
  std::size_t offset_ = 0;
  std::size_t max_align_ = 1;
};

struct FieldCase {
  const char* field;
  std::size_t actual;
  std::size_t expected;
};

TEST(HostRecords, FieldsSitWhereTheHostReadsThem) {
  std::vector<FieldCase> cases;
  const bool host_target = sizeof(void*) == 4;
  {
    Layout l;
    l.int32();
    cases.push_back({"TDialogRecord.window", offsetof(TDialogRecord, window), l.ptr()});
    cases.push_back({"sizeof TDialogRecord", sizeof(TDialogRecord), l.size()});
  }
  {
    Layout l;
    l.int32();
    cases.push_back({"TPrefsNode.name", offsetof(TPrefsNode, name), l.ptr()});
    cases.push_back({"TPrefsNode.next", offsetof(TPrefsNode, next), l.ptr()});
    cases.push_back({"sizeof TPrefsNode", sizeof(TPrefsNode), l.size()});
  }
  {
    Layout l;
    l.int32();
    cases.push_back({"TPrefsInitRecord.option", offsetof(TPrefsInitRecord, option), l.int32()});
    cases.push_back({"TPrefsInitRecord.top_name", offsetof(TPrefsInitRecord, top_name), l.ptr()});
    cases.push_back(
        {"TPrefsInitRecord.first_node", offsetof(TPrefsInitRecord, first_node), l.ptr()});
    cases.push_back({"sizeof TPrefsInitRecord", sizeof(TPrefsInitRecord), l.size()});
  }
  {
    Layout l;
    l.int32();
    cases.push_back({"TSystrayAlertRecord.text", offsetof(TSystrayAlertRecord, text), l.ptr()});
    cases.push_back(
        {"TSystrayAlertRecord.second_text", offsetof(TSystrayAlertRecord, second_text), l.ptr()});
    cases.push_back(
        {"TSystrayAlertRecord.param_1", offsetof(TSystrayAlertRecord, param_1), l.int32()});
    cases.push_back(
        {"TSystrayAlertRecord.param_2", offsetof(TSystrayAlertRecord, param_2), l.int32()});
    cases.push_back(
        {"TSystrayAlertRecord.param_3", offsetof(TSystrayAlertRecord, param_3), l.int32()});
    cases.push_back(
        {"TSystrayAlertRecord.callback", offsetof(TSystrayAlertRecord, callback), l.ptr()});
    cases.push_back(
        {"TSystrayAlertRecord.user_data", offsetof(TSystrayAlertRecord, user_data), l.ptr()});
    cases.push_back({"sizeof TSystrayAlertRecord", sizeof(TSystrayAlertRecord), l.size()});
  }
  {
    Layout l;
    l.int32();
    cases.push_back({"TBroadcastRecord.id", offsetof(TBroadcastRecord, id), l.int32()});
    cases.push_back({"TBroadcastRecord.callback", offsetof(TBroadcastRecord, callback), l.ptr()});
    cases.push_back({"TBroadcastRecord.user_data", offsetof(TBroadcastRecord, user_data), l.ptr()});
    cases.push_back({"sizeof TBroadcastRecord", sizeof(TBroadcastRecord), l.size()});
  }
  {
    Layout l;
    l.int32();
    cases.push_back({"TLoadRecord.settings_dir", offsetof(TLoadRecord, settings_dir), l.ptr()});
    cases.push_back({"TLoadRecord.host_text", offsetof(TLoadRecord, host_text), l.ptr()});
    l.int32();
    cases.push_back({"TLoadRecord.callback", offsetof(TLoadRecord, callback), l.ptr()});
    cases.push_back({"TLoadRecord.guid", offsetof(TLoadRecord, guid), l.chars(128)});
    cases.push_back({"TLoadRecord.identity_1", offsetof(TLoadRecord, identity_1), l.chars(256)});
    cases.push_back({"TLoadRecord.identity_2", offsetof(TLoadRecord, identity_2), l.chars(256)});
    cases.push_back({"TLoadRecord.version_text", offsetof(TLoadRecord, version_text), l.chars(64)});
    cases.push_back({"TLoadRecord.identity_3", offsetof(TLoadRecord, identity_3), l.chars(1024)});
    cases.push_back({"sizeof TLoadRecord", sizeof(TLoadRecord), l.size()});
  }
  {
    Layout l;
    cases.push_back({"TPrefsPageInfo.size", offsetof(TPrefsPageInfo, size), l.int32()});
    cases.push_back(
        {"TPrefsPageInfo.short_text", offsetof(TPrefsPageInfo, short_text), l.chars(128)});
    cases.push_back(
        {"TPrefsPageInfo.long_text", offsetof(TPrefsPageInfo, long_text), l.chars(1024)});
    cases.push_back({"TPrefsPageInfo.bitmap", offsetof(TPrefsPageInfo, bitmap), l.int32()});
    cases.push_back({"sizeof TPrefsPageInfo", sizeof(TPrefsPageInfo), l.size()});
  }
  {
    Layout l;
    l.int32();
    cases.push_back({"TPrefsShowRecord.show", offsetof(TPrefsShowRecord, show), l.int32()});
    cases.push_back({"TPrefsShowRecord.top_name", offsetof(TPrefsShowRecord, top_name), l.ptr()});
    cases.push_back({"TPrefsShowRecord.sub_name", offsetof(TPrefsShowRecord, sub_name), l.ptr()});
    cases.push_back({"TPrefsShowRecord.parent", offsetof(TPrefsShowRecord, parent), l.ptr()});
    cases.push_back({"TPrefsShowRecord.x", offsetof(TPrefsShowRecord, x), l.int32()});
    cases.push_back({"TPrefsShowRecord.y", offsetof(TPrefsShowRecord, y), l.int32()});
    cases.push_back(
        {"TPrefsShowRecord.page_info", offsetof(TPrefsShowRecord, page_info), l.field(1160, 4)});
  }
  {
    Layout l;
    l.int32();
    cases.push_back({"TPrefsActionRecord.action", offsetof(TPrefsActionRecord, action), l.int32()});
  }
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.field;

  // The host's own figures, which the layout rule above reproduces with 4-byte pointers.
  if (host_target) {
    EXPECT_EQ(sizeof(TLoadRecord), 1748u);
    EXPECT_EQ(offsetof(TLoadRecord, identity_3), 724u);
    EXPECT_EQ(sizeof(TSystrayAlertRecord), 32u);
    EXPECT_EQ(offsetof(TPrefsShowRecord, page_info), 28u);
  }
}

TEST(HostRecords, InitialisationZeroesTheRecordAndStoresItsSize) {
  for (std::size_t size : {8u, 12u, 16u, 32u, 1160u}) {
    std::vector<unsigned char> buffer(size + 8, 0xAA);
    init_record(buffer.data(), size);
    std::int32_t stored = 0;
    std::memcpy(&stored, buffer.data(), 4);
    EXPECT_EQ(stored, static_cast<std::int32_t>(size));
    // Little-endian, as the host reads it.
    EXPECT_EQ(buffer[0], static_cast<unsigned char>(size & 0xFF));
    EXPECT_EQ(buffer[1], static_cast<unsigned char>(size >> 8));
    for (std::size_t i = 4; i < size; ++i)
      ASSERT_EQ(buffer[i], 0) << "size " << size << " byte " << i;
    for (std::size_t i = size; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 0xAA) << "beyond the record, size " << size << " byte " << i;
  }
  TPrefsPageInfo info;
  std::memset(&info, 0x55, sizeof info);
  init_record(info);
  EXPECT_EQ(info.size, 1160);
  EXPECT_EQ(info.bitmap, 0);
  EXPECT_EQ(info.short_text[127], 0);
}

struct FixedCopyCase {
  std::size_t width;
  std::string text;
  std::size_t kept;  // characters that land in the field
};

TEST(HostRecords, FixedWidthCopyKeepsAtMostWidthLessOneAndZeroesTheRest) {
  const std::vector<FixedCopyCase> cases = {
      {128, kGuid, 36},                   // the GUID: 36 characters, 92 zero bytes
      {128, std::string(200, 'x'), 127},  // cut to its first 127 characters
      {128, std::string(127, 'y'), 127},  // just fits
      {128, std::string(128, 'z'), 127},
      {64, "", 0},
      {1, "abc", 0},  // room for the terminating zero only
  };
  for (const auto& c : cases) {
    std::vector<char> field(c.width + 4, '\x7F');
    fixed_copy(field.data(), c.width, std::string_view(c.text));
    EXPECT_EQ(std::string(field.data(), c.kept), c.text.substr(0, c.kept)) << c.text.size();
    for (std::size_t i = c.kept; i < c.width; ++i)
      ASSERT_EQ(field[i], 0) << "width " << c.width << " text " << c.text.size() << " byte " << i;
    for (std::size_t i = c.width; i < field.size(); ++i)
      ASSERT_EQ(field[i], '\x7F') << "written past the field";
  }
  char field[16];
  std::memset(field, 'q', sizeof field);
  fixed_copy(field, static_cast<const char*>(nullptr));
  for (char b : field) EXPECT_EQ(b, 0);
}

TEST(HostRecords, HeapTextHelpers) {
  EXPECT_EQ(heap_text_dup(nullptr), nullptr);

  const char original[] = "Gatelink";
  char* copy = heap_text_dup(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  EXPECT_STREQ(copy, "Gatelink");

  heap_text_replace(copy, "other page");
  EXPECT_STREQ(copy, "other page");
  heap_text_replace(copy, copy);  // by itself: still sound
  EXPECT_STREQ(copy, "other page");
  heap_text_replace(copy, nullptr);
  EXPECT_EQ(copy, nullptr);

  char* empty = heap_text_dup("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  heap_text_release(empty);
  EXPECT_EQ(empty, nullptr);
  heap_text_release(empty);  // already null: nothing
  EXPECT_EQ(empty, nullptr);
}

// --- the exports ---

// Every entry point the host can reach, called with plausible arguments.
void expect_every_entry_answers_zero() {
  TLoadRecord record;
  std::memset(&record, 0x5A, sizeof record);
  const TLoadRecord before = record;
  EXPECT_EQ(plugin_version(), 0);
  EXPECT_EQ(plugin_main("load", &record), 0);
  EXPECT_EQ(plugin_main("start", nullptr), 0);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the record was touched";
  EXPECT_EQ(alert_callback(nullptr, nullptr, "alert_destroy", "", nullptr), 0);
  EXPECT_EQ(broadcast_callback(nullptr, nullptr, "message_broadcast", nullptr, nullptr), 0);
  EXPECT_EQ(pref_dialog_proc(1, platform::kWmInitDialog, 0, 0), 0);
}

TEST(Exports, AnswerZeroBeforeThePluginObjectExists) {
  ASSERT_EQ(plugin_instance, nullptr);
  expect_every_entry_answers_zero();
}

TEST_F(PluginFixture, ExportsAnswerZeroAfterTheObjectIsDestroyed) {
  load();
  EXPECT_EQ(plugin_version(), 1);
  destroy_plugin();
  expect_every_entry_answers_zero();
  EXPECT_TRUE(host.requests.empty());
}

TEST_F(PluginFixture, LoadFillsTheOutFieldsAndLeavesTheHostsFieldsAlone) {
  TLoadRecord record;
  std::memset(&record, 0xA5, sizeof record);
  record.settings_dir = settings_dir.c_str();
  record.host_text = host_text.c_str();
  record.callback = &RecordingHost::callback;
  unsigned char head[offsetof(TLoadRecord, guid)];
  std::memcpy(head, &record, sizeof head);

  ASSERT_EQ(send("load", &record), 0);

  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0) << "bytes before guid changed";
  // Bytes 20 to 1747 on the host: the info image, zero padding included.
  struct Field {
    const char* out;
    std::size_t width;
    const char* info;
    const char* text;
  };
  const Field fields[] = {
      {record.guid, 128, plugin->info.guid, kGuid},
      {record.identity_1, 256, plugin->info.identity_1, "Gatelink identity one"},
      {record.identity_2, 256, plugin->info.identity_2, "Gatelink identity two"},
      {record.version_text, 64, plugin->info.version_text, "0.17"},
      {record.identity_3, 1024, plugin->info.identity_3, "Gatelink identity three"},
  };
  for (const auto& f : fields) {
    const std::size_t n = std::strlen(f.text);
    EXPECT_EQ(std::string(f.out, n), f.text);
    for (std::size_t i = n; i < f.width; ++i) ASSERT_EQ(f.out[i], 0) << f.text << " byte " << i;
    EXPECT_EQ(std::memcmp(f.out, f.info, f.width), 0);
  }
  EXPECT_EQ(offsetof(TLoadRecord, identity_3) + 1024, sizeof(TLoadRecord));
  // The GUID the requests carry is the one the record now holds.
  EXPECT_EQ(plugin->GetGuid(), std::string(record.guid));

  // Copies, not pointers into the host's record.
  settings_dir.assign("changed after load");
  host_text.assign("changed too");
  EXPECT_EQ(plugin->info.settings_dir, "/tmp/settings/");
  EXPECT_EQ(plugin->info.host_text, "host 1.0");
  EXPECT_EQ(plugin->info.callback, &RecordingHost::callback);
}

TEST_F(PluginFixture, LoadWithNullTextsKeepsEmptyOnes) {
  TLoadRecord record{};
  record.callback = &RecordingHost::callback;
  ASSERT_EQ(send("load", &record), 0);
  EXPECT_EQ(plugin->info.settings_dir, "");
  EXPECT_EQ(plugin->info.host_text, "");
}

TEST(PluginInfo, LongIdentityTextsAreCutToTheirFields) {
  TestPlatform platform;
  const std::string long_text(2000, 'i');
  TMyPlugin plugin(std::string(200, 'g'), long_text, long_text, long_text, long_text, 1, platform);
  EXPECT_EQ(std::strlen(plugin.info.guid), 127u);
  EXPECT_EQ(std::strlen(plugin.info.identity_1), 255u);
  EXPECT_EQ(std::strlen(plugin.info.identity_2), 255u);
  EXPECT_EQ(std::strlen(plugin.info.version_text), 63u);
  EXPECT_EQ(std::strlen(plugin.info.identity_3), 1023u);
  // The GUID text of the requests is kept whole.
  EXPECT_EQ(plugin.GetGuid().size(), 200u);
}

TEST_F(PluginFixture, NullRecordsAndUnknownEventsDoNothing) {
  load();
  struct Probe : TPIItem {
    using TPIItem::TPIItem;
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    int starts = 0, stops = 0;
  };
  auto* probe = new Probe(plugin.get());
  plugin->items->Add(probe);
  const std::string dir_before = plugin->info.settings_dir;

  for (const char* event : {"load", "prefsShow", "prefsAction"})
    EXPECT_EQ(send(event, nullptr), 0) << event;
  EXPECT_EQ(plugin->info.settings_dir, dir_before);

  TLoadRecord record{};
  for (const char* event : {"Load", "LOAD", "Start", "START", "Stop", "prefsshow", "start ", "",
                            "initialLoad", "unload", "something else"})
    EXPECT_EQ(send(event, &record), 0) << event;
  EXPECT_EQ(send(nullptr, nullptr), 0);
  EXPECT_EQ(probe->starts, 0);
  EXPECT_EQ(probe->stops, 0);
  EXPECT_EQ(record.guid[0], 0) << "a load in another case filled the record";
  EXPECT_TRUE(host.requests.empty());
}

TEST_F(PluginFixture, ListSuppressRedrawPassesThePlainValue) {
  load();
  std::int32_t result = 0;
  host.answer = [&](const HostRequest&) { return result; };
  EXPECT_TRUE(plugin->ListSuppressRedraw(true));
  EXPECT_TRUE(plugin->ListSuppressRedraw(false));
  result = 1;
  EXPECT_FALSE(plugin->ListSuppressRedraw(true));
  ASSERT_EQ(host.requests.size(), 3u);
  EXPECT_EQ(host.requests[0].value, 0);  // allow
  EXPECT_EQ(host.requests[1].value, 1);  // suppress
  EXPECT_EQ(host.requests[2].value, 0);
  EXPECT_EQ(host.requests[0].guid, kGuid);
}

TEST_F(PluginFixture, NoExceptionLeavesAnEntryPoint) {
  load();
  struct Thrower : TPIItem {
    using TPIItem::TPIItem;
    void Start() override { throw std::runtime_error("start failed"); }
    void Stop() override {}
  };
  plugin->items->Add(new Thrower(plugin.get()));
  EXPECT_EQ(send("start"), 0);
  ASSERT_EQ(platform.errors.size(), 1u);
  EXPECT_EQ(platform.errors[0], "start failed");
}

}  // namespace
