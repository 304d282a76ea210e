// Tray alerts and broadcast items, driven as the host drives them: plugin_main events, and
// the callbacks the host found in the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin/alerts.h"
#include "plugin/prefs_pages.h"

namespace {

class Alerts : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    load();
  }
  // What the host would do with the callback and user data of a tray alert record.
  std::int32_t host_reports(const HostRequest& sent, const char* event, const char* text) {
    return sent.alert_callback(nullptr, nullptr, event, text, sent.user_data);
  }
  TSystrayAlert* last_alert() {
    return dynamic_cast<TSystrayAlert*>(plugin->items->Get(plugin->items->Count() - 1));
  }
};

TEST_F(Alerts, RaiseTrayAlertSendsTheRecordAndKeepsTheAlert) {
  host.answer = [](const HostRequest&) { return 77; };
  RaiseTrayAlert("Gate-link", "Not connected to AIM");

  ASSERT_EQ(host.requests.size(), 1u);
  const HostRequest& r = host.requests[0];
  EXPECT_EQ(r.guid, kGuid);
  EXPECT_EQ(r.name, "systraySetAlert");
  EXPECT_EQ(r.size, static_cast<std::int32_t>(sizeof(TSystrayAlertRecord)));
  EXPECT_EQ(r.text, "Gate-link - Not connected to AIM");
  EXPECT_EQ(r.second_text, "");
  EXPECT_EQ(r.param_1, 1);
  EXPECT_EQ(r.param_2, 0);
  EXPECT_EQ(r.param_3, 0);
  EXPECT_EQ(r.alert_callback, &alert_callback);

  ASSERT_EQ(plugin->items->Count(), 1);
  TSystrayAlert* alert = last_alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(r.user_data, alert);
  EXPECT_TRUE(alert->started);
  EXPECT_EQ(alert->id, 77);

  RaiseTrayAlert("Gate-link", "Connected to AIM");
  EXPECT_EQ(plugin->items->Count(), 2) << "every alert raised is one more item";
}

TEST_F(Alerts, RaiseTrayAlertWithoutAPluginObjectDoesNothing) {
  destroy_plugin();
  RaiseTrayAlert("Gate-link", "Not connected to AIM");
  EXPECT_TRUE(host.requests.empty());
}

TEST_F(Alerts, AStartedAlertIsNotSentAgain) {
  host.answer = [](const HostRequest&) { return -5; };  // whatever the host says, it is started
  RaiseTrayAlert("Gate-link", "x");
  TSystrayAlert* alert = last_alert();
  alert->Start();
  send("start");
  send("stop");
  send("start");
  alert->Restart();
  EXPECT_EQ(host.names(), std::vector<std::string>{"systraySetAlert"});
  EXPECT_TRUE(alert->started);
}

TEST_F(Alerts, AlertDestroyMarksTheMatchingAlertAndStartSendsItAgain) {
  RaiseTrayAlert("Gate-link", "Not connected to AIM");
  const HostRequest first = host.requests.at(0);
  TSystrayAlert* alert = last_alert();

  // The fourth argument has to equal the (empty) second text, the user data the alert.
  EXPECT_EQ(host_reports(first, "alert_destroy", "not empty"), 0);
  EXPECT_TRUE(alert->started);
  EXPECT_EQ(first.alert_callback(nullptr, nullptr, "alert_destroy", "", plugin.get()), 0);
  EXPECT_TRUE(alert->started);
  EXPECT_EQ(host_reports(first, "alert_create", ""), 0);
  EXPECT_EQ(host_reports(first, "Alert_destroy", ""), 0);
  EXPECT_EQ(host_reports(first, "something", ""), 0);
  EXPECT_TRUE(alert->started);

  EXPECT_EQ(host_reports(first, "alert_destroy", nullptr), 0);  // null reads as empty
  EXPECT_FALSE(alert->started);
  EXPECT_EQ(plugin->items->Count(), 1) << "the alert stays in the items";

  host.clear();
  send("start");
  ASSERT_EQ(host.names(), std::vector<std::string>{"systraySetAlert"});
  const HostRequest& again = host.requests[0];
  EXPECT_EQ(again.text, first.text);
  EXPECT_EQ(again.second_text, first.second_text);
  EXPECT_EQ(again.param_1, first.param_1);
  EXPECT_EQ(again.param_2, first.param_2);
  EXPECT_EQ(again.param_3, first.param_3);
  EXPECT_EQ(again.alert_callback, first.alert_callback);
  EXPECT_EQ(again.user_data, first.user_data);
  EXPECT_TRUE(alert->started);
}

// Every reconnect raises alerts; they must not pile up for the life of the plug-in. Each
// raise still reaches the host once, and the most recent ones are kept for "start".
TEST_F(Alerts, AlertsRaisedOverALongRunStayBounded) {
  constexpr int kRaised = 10000;
  std::int32_t count_at_100 = 0;
  for (int i = 0; i < kRaised; ++i) {
    RaiseTrayAlert("Gate-link", "status " + std::to_string(i));
    ASSERT_EQ(host.requests.size(), static_cast<std::size_t>(i + 1));
    ASSERT_EQ(host.requests.back().text, "Gate-link - status " + std::to_string(i));
    if (i == 99) count_at_100 = plugin->items->Count();
  }
  EXPECT_EQ(plugin->items->Count(), count_at_100);
  EXPECT_LE(plugin->items->Count(), kMaxTrayAlerts);

  // The host drops every alert it was given; "start" sends the most recent ones again.
  std::vector<HostRequest> sent = host.requests;
  for (const auto& r : sent) host_reports(r, "alert_destroy", "");
  host.clear();
  send("start");
  std::vector<std::string> again;
  for (const auto& r : host.requests) again.push_back(r.text);
  std::sort(again.begin(), again.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(a.rfind(' ') + 1)) < std::stoi(b.substr(b.rfind(' ') + 1));
  });
  std::vector<std::string> latest;
  for (int i = kRaised - plugin->items->Count(); i < kRaised; ++i)
    latest.push_back("Gate-link - status " + std::to_string(i));
  EXPECT_EQ(again, latest);
}

TEST_F(Alerts, TheHostMayDestroyTheAlertWhileItIsBeingSent) {
  host.during = [this](const HostRequest& r) {
    if (r.name == "systraySetAlert") host_reports(r, "alert_destroy", "");
  };
  host.answer = [](const HostRequest&) { return 9; };
  RaiseTrayAlert("Gate-link", "x");
  TSystrayAlert* alert = last_alert();
  EXPECT_FALSE(alert->started) << "started was set before the request, so the destroy counts";
  EXPECT_EQ(alert->id, 9);
}

TEST_F(Alerts, RoutingVisitsEveryMatchAndOnlyTraySourcesAndAlerts) {
  struct CountingAlert : TSystrayAlert {
    using TSystrayAlert::TSystrayAlert;
    std::int32_t OnAlertCreate(void*, void*, const char* a4, void*) override {
      texts.emplace_back(a4 ? a4 : "(null)");
      return 5;
    }
    std::vector<std::string> texts;
  };
  auto* one = new CountingAlert("one", "tag", 1, 0, 0, plugin.get());
  auto* two = new CountingAlert("two", "tag", 1, 0, 0, plugin.get());
  two->user_data = one;  // both now answer to the same user data
  plugin->items->Add(one);
  plugin->items->Add(new TBroadcastAlert(plugin.get()));
  plugin->items->Add(nullptr);
  plugin->items->Add(two);

  EXPECT_EQ(alert_callback(nullptr, nullptr, "alert_create", "tag", one), 5);
  EXPECT_EQ(one->texts, std::vector<std::string>{"tag"});
  EXPECT_EQ(two->texts, std::vector<std::string>{"tag"});
  EXPECT_EQ(alert_callback(nullptr, nullptr, "alert_create", "other", one), 0);
  EXPECT_EQ(plugin->SystrayEvent("tray", nullptr, nullptr, "alert_create", "tag", one), 0);
  EXPECT_EQ(one->texts.size(), 1u);

  one->started = two->started = true;
  EXPECT_EQ(alert_callback(nullptr, nullptr, "alert_destroy", "tag", one), 0);
  EXPECT_FALSE(one->started);
  EXPECT_FALSE(two->started) << "the walk goes on after the first match";
}

TEST_F(Alerts, BroadcastItemSubscribesAndUnsubscribesWithItsId) {
  auto* item = new TBroadcastAlert(plugin.get());
  EXPECT_EQ(item->id, 0);
  EXPECT_EQ(item->user_data, nullptr);
  int data = 0;
  item->user_data = &data;
  plugin->items->Add(item);
  host.answer = [](const HostRequest& r) { return r.name == "messageBroadcastEnable" ? 31 : 0; };

  send("stop");  // not started: nothing
  send("start");
  send("start");
  ASSERT_EQ(host.names(), std::vector<std::string>{"messageBroadcastEnable"});
  const HostRequest& enable = host.requests[0];
  EXPECT_EQ(enable.size, static_cast<std::int32_t>(sizeof(TBroadcastRecord)));
  EXPECT_EQ(enable.id, 0);
  EXPECT_EQ(enable.broadcast_callback, &broadcast_callback);
  EXPECT_EQ(enable.user_data, &data);
  EXPECT_EQ(item->id, 31);

  host.clear();
  item->Restart();
  EXPECT_EQ(host.names(),
            (std::vector<std::string>{"messageBroadcastDisable", "messageBroadcastEnable"}));
  const HostRequest& disable = host.requests[0];
  EXPECT_EQ(disable.size, static_cast<std::int32_t>(sizeof(TBroadcastRecord)));
  EXPECT_EQ(disable.id, 31);
  EXPECT_EQ(disable.broadcast_callback, nullptr);
  EXPECT_EQ(disable.user_data, nullptr);

  host.clear();
  send("stop");
  send("stop");
  EXPECT_EQ(host.names(), std::vector<std::string>{"messageBroadcastDisable"});
  EXPECT_FALSE(item->started);
}

TEST_F(Alerts, BroadcastsReachEveryBroadcastItemStartedOrNot) {
  EXPECT_EQ(broadcast_callback(nullptr, nullptr, "message_broadcast", nullptr, nullptr), 0);

  struct Listener : TBroadcastAlert {
    using TBroadcastAlert::TBroadcastAlert;
    std::int32_t OnBroadcast(void* a1, void* a2, void* a4, void* a5) override {
      heard.push_back({a1, a2, a4, a5});
      return 3;
    }
    std::vector<std::vector<void*>> heard;
  };
  auto* started = new Listener(plugin.get());
  auto* idle = new Listener(plugin.get());
  plugin->items->Add(started);
  RaiseTrayAlert("Gate-link", "x");  // not a broadcast item: skipped
  plugin->items->Add(idle);
  started->Start();

  int a = 1, b = 2, d = 4, e = 5;
  EXPECT_EQ(broadcast_callback(&a, &b, "message_broadcast", &d, &e), 0);
  const std::vector<std::vector<void*>> expected = {{&a, &b, &d, &e}};
  EXPECT_EQ(started->heard, expected);
  EXPECT_EQ(idle->heard, expected);

  EXPECT_EQ(broadcast_callback(&a, &b, "message_broadcasts", &d, &e), 0);
  EXPECT_EQ(broadcast_callback(&a, &b, nullptr, &d, &e), 0);
  EXPECT_EQ(started->heard.size(), 1u);
}

TEST_F(Alerts, DestroyingThePluginSendsNothingForTrayAlertsAndPreferences) {
  RaiseTrayAlert("Gate-link", "one");
  RaiseTrayAlert("Gate-link", "two");
  auto* pref = new TPref(true, plugin.get());
  pref->pages->Add(new TPrefForm("Gatelink", "short", "long", 0, platform.page_ui().create_form(),
                                 plugin.get()));
  plugin->items->Add(pref);
  send("start");
  TPrefsShowRecord show{};
  show.show = 1;
  show.top_name = "Gatelink";
  send("prefsShow", &show);
  host.clear();

  destroy_plugin();
  EXPECT_TRUE(host.requests.empty());
}

TEST_F(Alerts, DestroyingABroadcastItemUnsubscribesIt) {
  plugin->items->Add(new TBroadcastAlert(plugin.get()));
  send("start");
  host.clear();
  destroy_plugin();
  ASSERT_EQ(host.names(), std::vector<std::string>{"messageBroadcastDisable"});
  EXPECT_EQ(host.requests[0].guid, kGuid) << "sent through the item's own plug-in reference";
}

}  // namespace

// Before "load" there is no host callback: no request can be made, so nothing may count as
// done. Each kind of item stays unstarted and is started by the first "start" after "load".
class BeforeLoad : public PluginFixture {};

TEST_F(BeforeLoad, NoItemCountsAsStartedUntilTheHostCanBeAsked) {
  auto* pref = new TPref(true, plugin.get());
  pref->pages->Add(new TPrefDialog("Gatelink", "short", "long", 0, "DIALOG1", plugin.get()));
  plugin->items->Add(pref);
  auto* broadcast = new TBroadcastAlert(plugin.get());
  plugin->items->Add(broadcast);

  send("start");
  RaiseTrayAlert("Gate-link", "Connected to AIM as alice");
  auto* alert = dynamic_cast<TSystrayAlert*>(plugin->items->Get(plugin->items->Count() - 1));
  ASSERT_NE(alert, nullptr);
  send("start");
  EXPECT_FALSE(pref->started);
  EXPECT_FALSE(broadcast->started);
  EXPECT_FALSE(alert->started);

  load();
  EXPECT_TRUE(host.requests.empty()) << "\"load\" itself starts nothing";
  send("start");
  EXPECT_EQ(host.names(), (std::vector<std::string>{"prefsInitialize", "messageBroadcastEnable",
                                                    "systraySetAlert"}));
  EXPECT_TRUE(pref->started);
  EXPECT_TRUE(broadcast->started);
  EXPECT_TRUE(alert->started);
  EXPECT_EQ(host.requests[2].text, "Gate-link - Connected to AIM as alice");
}
