// The settings page as the host shows it: a gateway started on the win32 platform, whose page is put into a host
// window, checked on the real windows (rectangles, texts, styles, states) and driven by real
// clicks and typing.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "gateway/startup.h"
#include "irc/output.h"
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_platform.h"
#include "plugin/exports.h"
#include "plugin/host_records.h"
#include "prefs/page_texts.h"

namespace {

using platform::win32::native_window;

struct HostLog {
  std::string page_name;
  std::vector<platform::WindowHandle> dialogs_added;
  std::vector<platform::WindowHandle> dialogs_removed;
  std::vector<std::string> alerts;
};
HostLog g_host;

std::int32_t GL_CDECL host_callback(const char*, const char* request, void* data) {
  const std::string name = request ? request : "";
  if (name == "prefsInitialize" && data)
    g_host.page_name = static_cast<const TPrefsInitRecord*>(data)->top_name;
  if (name == "dialogAdd" && data)
    g_host.dialogs_added.push_back(static_cast<const TDialogRecord*>(data)->window);
  if (name == "dialogRemove" && data)
    g_host.dialogs_removed.push_back(static_cast<const TDialogRecord*>(data)->window);
  if (name == "systraySetAlert" && data) {
    g_host.alerts.push_back(static_cast<const TSystrayAlertRecord*>(data)->text);
    return static_cast<std::int32_t>(g_host.alerts.size());
  }
  return 0;
}

HWND hwnd(platform::WindowHandle handle) { return reinterpret_cast<HWND>(handle); }

RECT rect_in_parent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, GetAncestor(window, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string window_text(HWND window) {
  char buffer[4096] = {};
  GetWindowTextA(window, buffer, sizeof buffer);
  return buffer;
}

LONG style_of(HWND window) { return GetWindowLongA(window, GWL_STYLE); }

// What `text` takes in the font the control draws with.
SIZE text_extent(HWND control, const std::string& text) {
  SIZE size{};
  const HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

// For each pixel column of the window as drawn: whether anything but the face colour is there.
std::vector<bool> ink_columns(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client{};
  GetClientRect(window, &client);
  std::vector<bool> ink(static_cast<std::size_t>(client.right), false);
  const HDC dc = GetDC(window);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (int x = 0; x < client.right; ++x)
    for (int y = 0; y < client.bottom && !ink[static_cast<std::size_t>(x)]; ++y)
      ink[static_cast<std::size_t>(x)] = GetPixel(dc, x, y) != face;
  ReleaseDC(window, dc);
  return ink;
}

// The page's texts break lines with CR alone; the windows show them with CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '\r') out.push_back('\n');
  }
  return out;
}

LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

class PageWindows : public ::testing::Test {
 protected:
  PageWindows() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = host_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "PageHostWindow";
    RegisterClassA(&wc);
    host_ = make_host_window();

    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    settings_dir_ =
        std::string(temp) + "gatelink-page-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(settings_dir_.c_str(), nullptr);
    // Any free local port: the tests run beside others that listen.
    WritePrivateProfileStringA("Settings", "Edit3", "0", settings_file().c_str());

    g_host = HostLog{};
    gateway_startup(gw, platform);
    TLoadRecord load{};
    load.settings_dir = settings_dir_.c_str();
    load.host_text = "page test host";
    load.callback = &host_callback;
    plugin_main("load", &load);
    plugin_main("initialLoad", nullptr);
    plugin_main("start", nullptr);
    // The start-up tick: the settings are loaded and the switch ticked.
    const DWORD start = GetTickCount();
    while (!gw.config.proxy_on && GetTickCount() - start < 5000) {
      platform.wait_for_message(20);
      platform.process_messages();
    }
  }

  ~PageWindows() override {
    if (const char* hold = std::getenv("GATELINK_PAGE_HOLD_MS")) hold_for(std::atoi(hold));
    plugin_main("stop", nullptr);
    plugin_main("unload", nullptr);
    gateway_shutdown(gw);
    DestroyWindow(host_);
    DeleteFileA(settings_file().c_str());
    RemoveDirectoryA(settings_dir_.c_str());
  }

  // A preferences window of the host's.
  HWND make_host_window() {
    return CreateWindowExA(0, "PageHostWindow", "Preferences", WS_POPUP | WS_BORDER | WS_VISIBLE,
                           40, 30, 430, 470, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  }

  // The host shows the page in its window, at (8, 6) unless told otherwise.
  TPrefsShowRecord show(std::int32_t show = 1, int x = 8, int y = 6) {
    TPrefsShowRecord record{};
    record.show = show;
    record.top_name = g_host.page_name.c_str();
    record.parent = reinterpret_cast<platform::WindowHandle>(host_);
    record.x = x;
    record.y = y;
    plugin_main("prefsShow", &record);
    settle();
    return record;
  }

  void action(std::int32_t code) {
    TPrefsActionRecord record{};
    record.action = code;
    plugin_main("prefsAction", &record);
    settle();
  }

  // Lets the windows and the gateway handle what is pending.
  void settle() {
    platform.process_messages();
    platform.process_messages();
  }

  // For looking at the page (GATELINK_PAGE_HOLD_MS): the windows stay up that long.
  void hold_for(int ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(ms)) {
      platform.wait_for_message(50);
      platform.process_messages();
    }
  }

  // A click of the left mouse button at the middle of `target`, through the input queue, so
  // that the window under the pointer gets it as a user's click would reach it.
  bool mouse_click(HWND target, const std::string& expect_text_of, HWND text_window) {
    RECT rect;
    GetWindowRect(target, &rect);
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 3000) {
      platform.wait_for_message(20);
      settle();
      if (window_text(text_window) == expect_text_of) return true;
    }
    return false;
  }

  std::string settings_file() const { return settings_dir_ + "GATELINK.INI"; }
  std::string stored(const char* key) {
    return platform.ini().read(settings_file(), "Settings", key, "<missing>");
  }

  HWND form() { return hwnd(gw.prefs_form->handle()); }
  static HWND of(platform::Control* control) { return native_window(*control); }

  platform::win32::Win32Platform platform;
  TGateway gw;
  HWND host_ = nullptr;
  std::string settings_dir_;
};

TEST_F(PageWindows, FormSitsInTheHostWindowAsABorderlessChildAndLeavesItWhenHidden) {
  show();
  ASSERT_EQ(g_host.dialogs_added.size(), 1u);
  EXPECT_EQ(hwnd(g_host.dialogs_added[0]), form());
  EXPECT_EQ(GetAncestor(form(), GA_PARENT), host_);
  const RECT place = rect_in_parent(form());
  EXPECT_EQ(place.left, 8);
  EXPECT_EQ(place.top, 6);
  EXPECT_EQ(place.right - place.left, 388);
  EXPECT_EQ(place.bottom - place.top, 406);
  const LONG style = style_of(form());
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_FALSE(style & (WS_POPUP | WS_CAPTION | WS_BORDER | WS_THICKFRAME));
  EXPECT_TRUE(IsWindowVisible(form()));
  // What the platform reads back is the real window.
  const platform::WindowState* state =
      gw.platform->page_ui().windows().window(g_host.dialogs_added[0]);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(hwnd(state->parent), host_);
  EXPECT_EQ(state->x, 8);
  EXPECT_EQ(state->width, 388);
  EXPECT_TRUE(state->visible);

  show(0);
  EXPECT_FALSE(IsWindowVisible(form()));
  EXPECT_EQ(GetAncestor(form(), GA_PARENT), GetDesktopWindow());
  EXPECT_TRUE(style_of(form()) & WS_POPUP);
  EXPECT_FALSE(style_of(form()) & WS_CHILD);

  show();
  EXPECT_EQ(g_host.dialogs_added.size(), 1u);
  EXPECT_EQ(GetAncestor(form(), GA_PARENT), host_);
  EXPECT_TRUE(style_of(form()) & WS_CHILD);
  EXPECT_EQ(rect_in_parent(form()).left, 8);
  EXPECT_EQ(rect_in_parent(form()).top, 6);
  EXPECT_TRUE(IsWindowVisible(of(gw.page.Edit1)));
}

struct Placed {
  const char* name;
  platform::Control* control;
  HWND parent;
  const char* window_class;
  LONG type;          // the BS_ / SS_ type bits
  int left, top;      // -1: where its size puts it
  int width, height;  // -1: sized to its text
  std::string text;
  bool tab_stop;
};

TEST_F(PageWindows, ControlsStandWhereTheyBelongWithTheirTextsAndStyles) {
  show();
  const HWND info = of(gw.page.InfoGroupBox);
  const HWND settings = of(gw.page.SettingsGroupBox);
  const Placed table[] = {
      {"InfoGroupBox", gw.page.InfoGroupBox, form(), "Button", BS_GROUPBOX, 11, 12, 363, 280,
       "Disclaimer", false},
      {"InfoLabel", gw.page.InfoLabel, info, "Static", SS_CENTER, 15, 15, 330, -1,
       with_crlf(page_texts::disclaimer()), false},
      {"SettingsGroupBox", gw.page.SettingsGroupBox, form(), "Button", BS_GROUPBOX, 11, 296, 363,
       100, "Settings", false},
      {"HostLabel", gw.page.HostLabel, settings, "Static", SS_LEFTNOWORDWRAP, 15, 44, -1, -1,
       "TOC hostname:", false},
      {"TocPortLabel", gw.page.TocPortLabel, settings, "Static", SS_LEFTNOWORDWRAP, 15, 74, -1, -1,
       "TOC port:", false},
      {"LocalPortLabel", gw.page.LocalPortLabel, settings, "Static", SS_LEFTNOWORDWRAP, 199, 44, -1,
       -1, "Local port:", false},
      {"StatusLabel", gw.page.StatusLabel, settings, "Static", SS_RIGHT, -1, 19, -1, -1,
       "Make an IRC connection to 127.0.0.1", false},
      {"MoreLabel", gw.page.MoreLabel, info, "Static", SS_RIGHT, -1, 260, -1, 12, "...more", false},
      {"SaveButton", gw.page.SaveButton, settings, "Button", BS_PUSHBUTTON, 277, 71, 70, 22, "Save",
       true},
      {"ResetButton", gw.page.ResetButton, settings, "Button", BS_PUSHBUTTON, 198, 71, 70, 22,
       "Reset", true},
      {"Edit3", gw.page.Edit3, settings, "Edit", ES_LEFT, 258, 42, 90, 20, "0", true},
      {"Edit2", gw.page.Edit2, settings, "Edit", ES_LEFT, 95, 71, 94, 20, "5190", true},
      {"Edit1", gw.page.Edit1, settings, "Edit", ES_LEFT, 95, 42, 94, 20, "localhost", true},
      {"Checkbox2", gw.page.Checkbox2, form(), "Button", BS_CHECKBOX, -1, 0, -1, 17,
       "Systray Alerts", false},
      {"Checkbox1", gw.page.Checkbox1, settings, "Button", BS_CHECKBOX, 15, 18, -1, 17,
       "Enable proxy service", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const HWND window = of(row.control);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), row.parent);
    char class_name[32] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    EXPECT_STRCASEEQ(class_name, row.window_class);
    const LONG style = style_of(window);
    const LONG type_mask = std::string(row.window_class) == "Static" ? SS_TYPEMASK
                           : std::string(row.window_class) == "Edit" ? (ES_CENTER | ES_RIGHT)
                                                                     : BS_TYPEMASK;
    EXPECT_EQ(style & type_mask, row.type);
    EXPECT_EQ((style & WS_TABSTOP) != 0, row.tab_stop);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(window_text(window), row.text);

    const RECT r = rect_in_parent(window);
    if (row.left >= 0) {
      EXPECT_EQ(r.left, row.left);
    }
    EXPECT_EQ(r.top, row.top);
    if (row.width >= 0) {
      EXPECT_EQ(r.right - r.left, row.width);
    }
    if (row.height >= 0) {
      EXPECT_EQ(r.bottom - r.top, row.height);
    }
    // A label sized to its one-line text has room for all of it, and no more than one line.
    if (row.height < 0 && row.width < 0) {
      const SIZE extent = text_extent(window, row.text);
      EXPECT_GE(r.right - r.left, extent.cx);
      EXPECT_GE(r.bottom - r.top, extent.cy);
      EXPECT_LT(r.bottom - r.top, 2 * extent.cy);
    }
  }

  // The right-aligned status line ends where its 200 pixels from 147 end, and "Systray
  // Alerts", as wide as its caption takes, where its 85 pixels from 289 end.
  EXPECT_EQ(rect_in_parent(of(gw.page.StatusLabel)).right, 147 + 200);
  EXPECT_EQ(rect_in_parent(of(gw.page.Checkbox2)).right, 289 + 85);
  EXPECT_EQ(rect_in_parent(of(gw.page.MoreLabel)).right, 320 + 34);
  // Caption left of the box for "Systray Alerts".
  EXPECT_TRUE(style_of(of(gw.page.Checkbox2)) & BS_LEFTTEXT);
  EXPECT_EQ(style_of(of(gw.page.Checkbox2)) & BS_RIGHT, BS_RIGHT);
  EXPECT_TRUE(GetWindowLongA(of(gw.page.Edit1), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

TEST_F(PageWindows, NothingIsCutOrOverlapsInEitherView) {
  show();
  auto rect = [](platform::Control* c) { return rect_in_parent(native_window(*c)); };
  auto fits = [](platform::Control* c, int extra) {
    const HWND window = native_window(*c);
    const RECT r = rect_in_parent(window);
    return text_extent(window, window_text(window)).cx + extra <= r.right - r.left;
  };
  // The captions end before their fields with room to spare, and the status line stays right
  // of the switch.
  constexpr int kMargin = platform::kCaptionMargin;
  EXPECT_LE(rect(gw.page.HostLabel).right + kMargin, rect(gw.page.Edit1).left);
  EXPECT_LE(rect(gw.page.TocPortLabel).right + kMargin, rect(gw.page.Edit2).left);
  EXPECT_LE(rect(gw.page.LocalPortLabel).right + kMargin, rect(gw.page.Edit3).left);
  EXPECT_LE(rect(gw.page.Edit1).right, rect(gw.page.LocalPortLabel).left);
  EXPECT_LE(rect(gw.page.Checkbox1).right + kMargin, rect(gw.page.StatusLabel).left);
  for (platform::Control* label :
       {gw.page.HostLabel, gw.page.TocPortLabel, gw.page.LocalPortLabel, gw.page.StatusLabel})
    EXPECT_TRUE(fits(label, 0)) << window_text(native_window(*label));
  // The check boxes as drawn: the whole caption, and blank columns between it and the edge on
  // its side ("Systray Alerts" has its caption on the left, "Enable proxy service" on the
  // right). Nothing has the focus, which would frame a caption.
  SetFocus(nullptr);
  struct Box {
    platform::CheckBox* box;
    bool caption_left;
  };
  for (const Box& b : {Box{gw.page.Checkbox2, true}, Box{gw.page.Checkbox1, false}}) {
    const HWND window = native_window(*b.box);
    SCOPED_TRACE(window_text(window));
    const std::vector<bool> ink = ink_columns(window);
    ASSERT_GT(ink.size(), static_cast<std::size_t>(2 * kMargin));
    for (int i = 0; i < kMargin; ++i) {
      const std::size_t column = b.caption_left ? static_cast<std::size_t>(i) : ink.size() - 1 - i;
      EXPECT_FALSE(ink[column]) << "column " << column << " of " << ink.size();
    }
    // The caption's ink spans about its measured width (its first and last letters drawn).
    const auto first = std::find(ink.begin(), ink.end(), true) - ink.begin();
    const auto last = ink.rend() - std::find(ink.rbegin(), ink.rend(), true) - 1;
    EXPECT_GE(last - first + 1, text_extent(window, window_text(window)).cx);
  }
  EXPECT_TRUE(fits(gw.page.SaveButton, 4));
  EXPECT_TRUE(fits(gw.page.ResetButton, 4));
  EXPECT_TRUE(fits(gw.page.MoreLabel, kMargin));

  for (int view = 0; view < 2; ++view) {
    SCOPED_TRACE(view == 0 ? "Disclaimer" : "Information");
    // The information text stays inside its box and above the link, and the link is what a
    // click at its middle reaches.
    RECT box_client;
    GetClientRect(of(gw.page.InfoGroupBox), &box_client);
    const RECT label = rect(gw.page.InfoLabel);
    EXPECT_GT(label.bottom - label.top, 10 * text_extent(of(gw.page.InfoLabel), "Xy").cy);
    EXPECT_LE(label.bottom, rect(gw.page.MoreLabel).top);
    EXPECT_LE(rect(gw.page.MoreLabel).bottom, box_client.bottom);
    EXPECT_LE(rect(gw.page.MoreLabel).right, box_client.right);
    RECT link;
    GetWindowRect(of(gw.page.MoreLabel), &link);
    const POINT middle{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    EXPECT_EQ(WindowFromPoint(middle), of(gw.page.MoreLabel));
    gw.page.MoreLabel->click();
    settle();
  }
}

TEST_F(PageWindows, TheTabKeyWalksTheSettingsInTheOrderTheyWereMade) {
  show();
  const HWND order[] = {of(gw.page.SaveButton), of(gw.page.ResetButton), of(gw.page.Edit3),
                        of(gw.page.Edit2),      of(gw.page.Edit1),       of(gw.page.Checkbox1)};
  HWND at = order[0];
  for (std::size_t i = 1; i <= std::size(order); ++i) {
    at = GetNextDlgTabItem(form(), at, FALSE);
    EXPECT_EQ(at, order[i % std::size(order)]) << "step " << i;
  }
}

TEST_F(PageWindows, ClickingTheLinkSwitchesViewsOnTheRealWindows) {
  show();
  const HWND link = of(gw.page.MoreLabel);
  const RECT link_before = rect_in_parent(link);

  ASSERT_TRUE(mouse_click(link, "...back", link));
  EXPECT_EQ(window_text(of(gw.page.InfoGroupBox)), "Information");
  const RECT info = rect_in_parent(of(gw.page.InfoGroupBox));
  EXPECT_EQ(info.bottom - info.top, 384);
  EXPECT_EQ(window_text(of(gw.page.InfoLabel)), with_crlf(page_texts::information()));
  EXPECT_EQ(rect_in_parent(of(gw.page.InfoLabel)).top, 13);
  EXPECT_EQ(rect_in_parent(link).top, 367);
  EXPECT_EQ(rect_in_parent(link).right, link_before.right);
  EXPECT_FALSE(IsWindowVisible(of(gw.page.SettingsGroupBox)));
  EXPECT_FALSE(IsWindowVisible(of(gw.page.Edit1)));
  EXPECT_FALSE(IsWindowVisible(of(gw.page.Checkbox2)));
  EXPECT_TRUE(gw.irc.irc_listener->is_open());

  ASSERT_TRUE(mouse_click(link, "...more", link));
  EXPECT_EQ(window_text(of(gw.page.InfoGroupBox)), "Disclaimer");
  EXPECT_EQ(rect_in_parent(of(gw.page.InfoGroupBox)).bottom -
                rect_in_parent(of(gw.page.InfoGroupBox)).top,
            280);
  EXPECT_EQ(window_text(of(gw.page.InfoLabel)), with_crlf(page_texts::disclaimer()));
  EXPECT_EQ(rect_in_parent(link).top, 260);
  EXPECT_TRUE(IsWindowVisible(of(gw.page.SettingsGroupBox)));
  EXPECT_TRUE(IsWindowVisible(of(gw.page.Checkbox2)));
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
}

TEST_F(PageWindows, TheLinkIsBlueAndShowsAHand) {
  show();
  const HWND link = of(gw.page.MoreLabel);
  const HDC dc = GetDC(link);
  SendMessageA(GetParent(link), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(link));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
  SendMessageA(GetParent(link), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(of(gw.page.HostLabel)));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  ReleaseDC(link, dc);

  const HCURSOR hand = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND));
  const HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  SetCursor(arrow);
  SendMessageA(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), hand);
  SetCursor(arrow);
  const HWND caption = of(gw.page.HostLabel);
  SendMessageA(caption, WM_SETCURSOR, reinterpret_cast<WPARAM>(caption),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_NE(GetCursor(), hand);
}

TEST_F(PageWindows, TheStatusLineTakesANewStatusAndKeepsItsRightEdge) {
  show();
  const HWND status = of(gw.page.StatusLabel);
  const RECT before = rect_in_parent(status);
  for (const char* text : {"Not connected to AIM", "Signed on to AIM as alice, a longer line"}) {
    SCOPED_TRACE(text);
    set_status_topic(gw.irc, text);
    settle();
    EXPECT_EQ(window_text(status), text);
    const RECT after = rect_in_parent(status);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.top, before.top);
    EXPECT_GE(after.right - after.left, text_extent(status, text).cx);
    EXPECT_LT(after.right - after.left, text_extent(status, text).cx + 8);
  }
}

TEST_F(PageWindows, WhatIsTypedIntoTheFieldsIsWhatSaveStoresAndResetBringsBack) {
  show();
  SetWindowTextA(of(gw.page.Edit1), "toc.example.net");
  SetWindowTextA(of(gw.page.Edit2), "");
  for (char c : std::string("5191")) SendMessageA(of(gw.page.Edit2), WM_CHAR, c, 0);
  SetWindowTextA(of(gw.page.Edit3), "");
  EXPECT_EQ(gw.page.Edit2->text(), "5191");

  SendMessageA(of(gw.page.SaveButton), BM_CLICK, 0, 0);
  settle();
  EXPECT_EQ(stored("Edit1"), "toc.example.net");
  EXPECT_EQ(stored("Edit2"), "5191");
  EXPECT_EQ(stored("Edit3"), "");
  std::ifstream file(settings_file(), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_NE(bytes.str().find("Edit1=toc.example.net"), std::string::npos) << bytes.str();

  // Typed over but not saved: Reset brings back what is stored.
  SetWindowTextA(of(gw.page.Edit1), "elsewhere");
  SendMessageA(of(gw.page.ResetButton), BM_CLICK, 0, 0);
  settle();
  EXPECT_EQ(window_text(of(gw.page.Edit1)), "toc.example.net");
  EXPECT_EQ(window_text(of(gw.page.Edit2)), "5191");
  EXPECT_EQ(gw.page.Edit1->text(), "toc.example.net");
}

TEST_F(PageWindows, TheCheckBoxesShowTheModelsStateAndClicksGoThroughTheModel) {
  show();
  const HWND alerts = of(gw.page.Checkbox2);
  const HWND proxy = of(gw.page.Checkbox1);
  auto ticked = [](HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; };
  // The start-up tick ticked both from code (the defaults), and the switch opened the
  // listener.
  EXPECT_TRUE(ticked(proxy));
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_NE(gw.irc.irc_listener->bound_port(), 0);
  EXPECT_TRUE(ticked(alerts));

  gw.page.Checkbox2->set_checked(false);
  EXPECT_FALSE(ticked(alerts));
  SendMessageA(alerts, BM_CLICK, 0, 0);
  settle();
  EXPECT_TRUE(gw.page.Checkbox2->checked());
  EXPECT_TRUE(ticked(alerts));

  // A click on the switch runs its handler once: the listener closes, and opens again.
  SendMessageA(proxy, BM_CLICK, 0, 0);
  settle();
  EXPECT_FALSE(gw.page.Checkbox1->checked());
  EXPECT_FALSE(ticked(proxy));
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  SendMessageA(proxy, BM_CLICK, 0, 0);
  settle();
  EXPECT_TRUE(ticked(proxy));
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
}

TEST_F(PageWindows, ThePageInformationCarriesARealBitmap) {
  const TPrefsShowRecord record = show();
  const auto bitmap =
      reinterpret_cast<HBITMAP>(static_cast<std::intptr_t>(record.page_info.bitmap));
  ASSERT_EQ(GetObjectType(bitmap), static_cast<DWORD>(OBJ_BITMAP));
  BITMAP info{};
  ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 48);
  EXPECT_EQ(info.bmHeight, 48);
  EXPECT_EQ(info.bmBitsPixel, 24);
  EXPECT_EQ(gw.page_bitmap->width, 48);
}

}  // namespace

namespace {

// A program that holds a local port: a listening socket of the test's own.
class PortHolder {
 public:
  PortHolder() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<const sockaddr*>(&sin), sizeof sin);
    listen(socket_, 1);
    int len = sizeof sin;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&sin), &len);
    port_ = ntohs(sin.sin_port);
  }
  ~PortHolder() {
    release();
    WSACleanup();
  }
  int port() const { return port_; }
  void release() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

TEST_F(PageWindows, APortAnotherProgramHoldsIsShownOnThePageAndInTheTrayUntilTheSwitchOpensIt) {
  show();
  PortHolder holder;
  ASSERT_NE(holder.port(), 0);
  const HWND proxy = of(gw.page.Checkbox1);
  const HWND status = of(gw.page.StatusLabel);
  auto ticked = [proxy] { return SendMessageA(proxy, BM_GETCHECK, 0, 0) == BST_CHECKED; };

  // The switch off, the held port stored, Reset: the load ticks the switch, which cannot open.
  SendMessageA(proxy, BM_CLICK, 0, 0);
  settle();
  WritePrivateProfileStringA("Settings", "Edit3", std::to_string(holder.port()).c_str(),
                             settings_file().c_str());
  g_host.alerts.clear();
  SendMessageA(of(gw.page.ResetButton), BM_CLICK, 0, 0);
  settle();
  const std::string taken =
      "Port " + std::to_string(holder.port()) + " is taken by another program";
  EXPECT_TRUE(ticked());
  EXPECT_FALSE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(window_text(status), taken);
  EXPECT_EQ(g_host.alerts, std::vector<std::string>{"Gate-link - " + taken});
  // The whole reason shows, right of the switch.
  const RECT line = rect_in_parent(status);
  EXPECT_EQ(line.right, 147 + 200);
  EXPECT_GE(line.right - line.left, text_extent(status, taken).cx);
  EXPECT_LT(rect_in_parent(proxy).right, line.left);

  // Still held: off and on again says it again. Given up by the other program: off and on
  // again opens the port, and the line is what it was.
  SendMessageA(proxy, BM_CLICK, 0, 0);
  settle();
  EXPECT_EQ(window_text(status), "Make an IRC connection to 127.0.0.1");
  SendMessageA(proxy, BM_CLICK, 0, 0);
  settle();
  EXPECT_EQ(window_text(status), taken);
  EXPECT_EQ(g_host.alerts.size(), 2u);
  holder.release();
  SendMessageA(proxy, BM_CLICK, 0, 0);
  SendMessageA(proxy, BM_CLICK, 0, 0);
  settle();
  EXPECT_TRUE(ticked());
  EXPECT_TRUE(gw.irc.irc_listener->is_open());
  EXPECT_EQ(gw.irc.irc_listener->bound_port(), holder.port());
  EXPECT_EQ(window_text(status), "Make an IRC connection to 127.0.0.1");
  EXPECT_EQ(g_host.alerts.size(), 2u);
}

// The host destroys its preferences window with the page in it, without an action first, and
// shows the page again in a new one.
TEST_F(PageWindows, AfterTheHostDestroysItsWindowTheNextShowAnnouncesThePageInTheNewOne) {
  show();
  const HWND first = form();
  ASSERT_EQ(g_host.dialogs_added,
            std::vector<platform::WindowHandle>{reinterpret_cast<platform::WindowHandle>(first)});
  SetWindowTextA(of(gw.page.Edit1), "typed.example.net");

  DestroyWindow(host_);
  settle();
  ASSERT_FALSE(IsWindow(first));
  host_ = make_host_window();
  show(1, 20, 14);

  ASSERT_EQ(g_host.dialogs_added.size(), 2u);
  const HWND second = hwnd(g_host.dialogs_added[1]);
  EXPECT_EQ(second, form());
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(GetAncestor(second, GA_PARENT), host_);
  EXPECT_TRUE(style_of(second) & WS_CHILD);
  EXPECT_EQ(rect_in_parent(second).left, 20);
  EXPECT_EQ(rect_in_parent(second).top, 14);
  EXPECT_TRUE(IsWindowVisible(second));
  // The controls are there again, in the new window, with what was typed.
  EXPECT_TRUE(IsWindowVisible(of(gw.page.Edit1)));
  EXPECT_TRUE(IsChild(second, of(gw.page.Edit1)));
  EXPECT_EQ(window_text(of(gw.page.Edit1)), "typed.example.net");
  EXPECT_TRUE(g_host.dialogs_removed.empty());

  // Apply and close removes the window the host has now, and no other.
  action(2);
  EXPECT_EQ(g_host.dialogs_removed, std::vector<platform::WindowHandle>{g_host.dialogs_added[1]});
  EXPECT_FALSE(IsWindowVisible(second));
}

}  // namespace
