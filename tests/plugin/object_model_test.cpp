// Owning lists, the event dispatch of the plug-in object, and the start and stop of its items.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/items.h"
#include "plugin/managed_list.h"

namespace {

// Leaves a line in a shared log when it goes.
struct Tracked : TManagedItem {
  Tracked(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  ~Tracked() override { log.push_back("~" + name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(ManagedList, ClearDestroysTheEntriesLastFirstAndSkipsNulls) {
  std::vector<std::string> log;
  TManagedList list;
  list.Add(new Tracked(log, "a"));
  list.Add(nullptr);
  list.Add(new Tracked(log, "b"));
  list.Add(nullptr);
  list.Add(new Tracked(log, "c"));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.CountAssigned(), 3);
  list.Clear();
  EXPECT_EQ(log, (std::vector<std::string>{"~c", "~b", "~a"}));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CountAssigned(), 0);
}

TEST(ManagedList, DeleteDestroysOneEntryAndMovesTheRestDown) {
  std::vector<std::string> log;
  TManagedList list;
  auto* a = new Tracked(log, "a");
  auto* c = new Tracked(log, "c");
  list.Add(a);
  list.Add(new Tracked(log, "b"));
  list.Add(c);
  list.Delete(1);
  EXPECT_EQ(log, std::vector<std::string>{"~b"});
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), a);
  EXPECT_EQ(list.Get(1), c);

  list.Add(nullptr);
  list.Delete(2);  // a null slot: only removed
  EXPECT_EQ(list.Count(), 2);

  EXPECT_THROW(list.Delete(2), std::out_of_range);
  EXPECT_THROW(list.Delete(-1), std::out_of_range);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(log.size(), 1u) << "an index outside freed something";
}

TEST(ManagedList, PutReplacesWithoutDestroyingAndTheListsEndDestroysTheRest) {
  std::vector<std::string> log;
  auto* taken_out = new Tracked(log, "old");
  {
    TManagedList list;
    list.Add(taken_out);
    list.Put(0, new Tracked(log, "new"));
    EXPECT_TRUE(log.empty());
    list.Add(new Tracked(log, "last"));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"~last", "~new"}));
  delete taken_out;
}

TEST(ManagedList, AnEntryThatAddsWhileItIsDestroyedIsStillClearedAway) {
  std::vector<std::string> log;
  struct Spawner : TManagedItem {
    Spawner(TManagedList& list, std::vector<std::string>& log) : list(list), log(log) {}
    ~Spawner() override { list.Add(new Tracked(log, "spawned")); }
    TManagedList& list;
    std::vector<std::string>& log;
  };
  TManagedList list;
  list.Add(new Tracked(log, "first"));
  list.Add(new Spawner(list, log));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"~spawned", "~first"}));
}

// An item that logs its starts and stops; Stop clears `started` unless told to keep it.
struct ProbeItem : TPIItem {
  ProbeItem(TPlugin* plugin, std::vector<std::string>& log, std::string name)
      : TPIItem(plugin), log(log), name(std::move(name)) {}
  ~ProbeItem() override {
    ProbeItem::Stop();
    log.push_back("~" + name);
  }
  void Start() override {
    log.push_back("start " + name);
    started = true;
    if (on_start) {
      auto action = std::move(on_start);
      on_start = nullptr;
      action();
    }
  }
  void Stop() override {
    log.push_back("stop " + name);
    if (!keep_started_on_stop) started = false;
  }
  std::vector<std::string>& log;
  std::string name;
  bool keep_started_on_stop = false;
  std::function<void()> on_start;
};

class ObjectModel : public PluginFixture {
 protected:
  ProbeItem* add(const std::string& name) {
    auto* item = new ProbeItem(plugin.get(), log, name);
    plugin->items->Add(item);
    return item;
  }
  std::vector<std::string> log;
};

TEST_F(ObjectModel, StartAndStopReachEveryItemInOrder) {
  load();
  add("a");
  plugin->items->Add(nullptr);
  add("b");
  EXPECT_EQ(send("stop"), 0);  // before any start
  EXPECT_EQ(send("start"), 0);
  EXPECT_EQ(send("start"), 0);
  EXPECT_EQ(send("stop"), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"stop a", "stop b", "start a", "start b", "start a",
                                           "start b", "stop a", "stop b"}));
}

TEST_F(ObjectModel, StartWalksOnlyTheItemsCountedBeforeIt) {
  load();
  ProbeItem* a = add("a");
  a->on_start = [this] { add("late"); };
  send("start");
  EXPECT_EQ(log, (std::vector<std::string>{"start a"}));
  send("start");
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "start a", "start late"}));
}

TEST_F(ObjectModel, StopWalksOnlyTheItemsCountedBeforeIt) {
  load();
  struct Appender : ProbeItem {
    using ProbeItem::ProbeItem;
    void Stop() override {
      ProbeItem::Stop();
      if (!appended) {
        appended = true;
        plugin->items->Add(new ProbeItem(plugin, log, "late"));
      }
    }
    bool appended = false;
  };
  plugin->items->Add(new Appender(plugin.get(), log, "a"));
  send("stop");
  EXPECT_EQ(log, (std::vector<std::string>{"stop a"}));
  send("stop");
  EXPECT_EQ(log, (std::vector<std::string>{"stop a", "stop a", "stop late"}));
}

TEST_F(ObjectModel, RestartStartsAgainOnlyWhenStopClearedTheStartedState) {
  ProbeItem* plain = add("plain");
  ProbeItem* sticky = add("sticky");
  sticky->keep_started_on_stop = true;
  ProbeItem* idle = add("idle");
  plain->started = sticky->started = true;

  plain->Restart();
  sticky->Restart();
  idle->Restart();
  EXPECT_EQ(log,
            (std::vector<std::string>{"stop plain", "start plain", "stop sticky", "start idle"}));

  idle->Reset();
  EXPECT_FALSE(idle->started);
}

TEST_F(ObjectModel, DestructionDestroysTheItemsLastFirstEachStoppedFirst) {
  load();
  add("a");
  add("b");
  destroy_plugin();
  EXPECT_EQ(log, (std::vector<std::string>{"stop b", "~b", "stop a", "~a"}));
}

// Which operation each event name reaches through plugin_main.
struct DispatchSpy : TMyPlugin {
  using TMyPlugin::TMyPlugin;
  std::int32_t Load(TLoadRecord*) override { return hit("Load"); }
  std::int32_t InitialLoad() override { return hit("InitialLoad"); }
  std::int32_t Start() override { return hit("Start"); }
  std::int32_t Stop() override { return hit("Stop"); }
  std::int32_t Unload() override { return hit("Unload"); }
  std::int32_t PrefsShow(TPrefsShowRecord*) override { return hit("PrefsShow"); }
  std::int32_t PrefsAction(TPrefsActionRecord*) override { return hit("PrefsAction"); }
  std::int32_t OtherEvent(const char* event, void*) override {
    return hit(std::string("OtherEvent ") + (event ? event : "(null)"));
  }
  std::int32_t hit(const std::string& what) {
    calls.push_back(what);
    return 40 + static_cast<std::int32_t>(calls.size());
  }
  std::vector<std::string> calls;
};

TEST(Dispatch, EachEventNameReachesItsOperation) {
  TestPlatform platform;
  DispatchSpy spy(kGuid, "", "", "", "", 1, platform);
  plugin_instance = &spy;
  struct Case {
    const char* event;
    bool with_data;
    const char* reached;  // nullptr: nothing is called
  };
  const Case cases[] = {
      {"prefsShow", true, "PrefsShow"},
      {"prefsAction", true, "PrefsAction"},
      {"stop", false, "Stop"},
      {"load", true, "Load"},
      {"initialLoad", false, "InitialLoad"},
      {"start", false, "Start"},
      {"unload", false, "Unload"},
      {"Start", false, "OtherEvent Start"},
      {"prefsshow", true, "OtherEvent prefsshow"},
      {"prefsShow", false, nullptr},
      {"prefsAction", false, nullptr},
      {"load", false, nullptr},
  };
  TPrefsShowRecord record{};
  for (const auto& c : cases) {
    spy.calls.clear();
    const std::int32_t result = plugin_main(c.event, c.with_data ? &record : nullptr);
    if (c.reached) {
      EXPECT_EQ(spy.calls, std::vector<std::string>{c.reached}) << c.event;
      EXPECT_EQ(result, 41) << "plugin_main hands back what the operation returned";
    } else {
      EXPECT_TRUE(spy.calls.empty()) << c.event << " with null data";
      EXPECT_EQ(result, 0);
    }
  }
  plugin_instance = nullptr;
}

}  // namespace
