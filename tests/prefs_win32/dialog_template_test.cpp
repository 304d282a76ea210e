// The window functions of the dialog pages on real windows: a modeless dialog from the
// module's own template, read back from the window itself.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/sim/sim_platform.h"
#include "platform/win32/win32_gui.h"

namespace {

struct InitSeen {
  HWND window = nullptr;
  LPARAM param = 0;
  int count = 0;
} g_init;

INT_PTR CALLBACK page_proc(HWND window, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    g_init.window = window;
    g_init.param = lparam;
    ++g_init.count;
    return TRUE;
  }
  return FALSE;
}

platform::DialogProc as_dialog_proc(DLGPROC proc) {
  return reinterpret_cast<platform::DialogProc>(reinterpret_cast<void (*)()>(proc));
}

class DialogTemplate : public ::testing::Test {
 protected:
  DialogTemplate() : gui(sim), windows(gui.windows()) {
    g_init = InitSeen{};
    host = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_BORDER | WS_VISIBLE, 10, 10, 400, 300,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~DialogTemplate() override { DestroyWindow(host); }

  platform::sim::SimPlatform sim;
  platform::win32::Win32Gui gui;
  platform::WindowManager& windows;
  HWND host = nullptr;
};

TEST_F(DialogTemplate, TheModulesTemplateMakesADialogThatGetsItsParameterFirst) {
  const platform::WindowHandle dialog =
      windows.create_dialog_param("GATELINK_PAGE", reinterpret_cast<platform::WindowHandle>(host),
                                  as_dialog_proc(page_proc), 4321);
  ASSERT_NE(dialog, 0u);
  const HWND window = reinterpret_cast<HWND>(dialog);
  EXPECT_EQ(g_init.count, 1);
  EXPECT_EQ(g_init.window, window);
  EXPECT_EQ(g_init.param, 4321);
  EXPECT_EQ(GetParent(window), host);
  char text[64] = {};
  GetWindowTextA(GetDlgItem(window, 100), text, sizeof text);
  EXPECT_STREQ(text, "Gatelink");
  EXPECT_NE(GetDlgItem(window, 101), nullptr);

  const platform::WindowState* state = windows.window(dialog);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->template_name, "GATELINK_PAGE");
  EXPECT_EQ(state->dialog_proc, as_dialog_proc(page_proc));
  EXPECT_EQ(reinterpret_cast<HWND>(state->parent), host);
  EXPECT_FALSE(state->visible);

  // Placed without a change of size, then shown, as a page is.
  const int width = state->width;
  EXPECT_TRUE(windows.set_window_pos(dialog, 0, 12, 34, 0, 0,
                                     platform::kSwpNoSize | platform::kSwpNoZOrder));
  EXPECT_FALSE(windows.show_window(dialog, platform::kSwShow));
  state = windows.window(dialog);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->x, 12);
  EXPECT_EQ(state->y, 34);
  EXPECT_EQ(state->width, width);
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(IsWindowVisible(window));

  EXPECT_TRUE(windows.destroy_window(dialog));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(windows.window(dialog), nullptr);
}

TEST_F(DialogTemplate, ATemplateTheModuleDoesNotHoldMakesNoWindow) {
  for (const char* name : {"NO_SUCH_PAGE", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(windows.create_dialog_param(name, reinterpret_cast<platform::WindowHandle>(host),
                                          as_dialog_proc(page_proc), 1),
              0u);
    EXPECT_EQ(g_init.count, 0);
  }
}

TEST_F(DialogTemplate, AFormsWindowTurnsFromAPopUpIntoAChildAndBack) {
  const platform::WindowHandle desktop = windows.desktop_window();
  EXPECT_EQ(reinterpret_cast<HWND>(desktop), GetDesktopWindow());
  const platform::WindowHandle form = windows.create_window(desktop, 120, 80);
  const HWND window = reinterpret_cast<HWND>(form);
  ASSERT_TRUE(IsWindow(window));
  EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_POPUP);
  EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));
  windows.set_window_pos(form, 0, 30, 20, 0, 0, platform::kSwpNoSize | platform::kSwpNoZOrder);

  ASSERT_TRUE(windows.set_parent(form, reinterpret_cast<platform::WindowHandle>(host)));
  const platform::WindowState* state = windows.window(form);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(state->parent), host);
  EXPECT_EQ(state->x, 30);
  EXPECT_EQ(state->y, 20);
  EXPECT_EQ(state->width, 120);
  EXPECT_EQ(state->height, 80);
  EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
  EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_POPUP);

  ASSERT_TRUE(windows.set_parent(form, desktop));
  state = windows.window(form);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->parent, desktop);
  EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_POPUP);
  EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);

  EXPECT_TRUE(windows.destroy_window(form));
  EXPECT_EQ(windows.window(form), nullptr);
  EXPECT_FALSE(windows.set_parent(form, desktop));
}

}  // namespace
