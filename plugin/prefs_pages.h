#pragma once
// Preference pages. A TPref registers its pages with the host and routes the host's show,
// action and dialog messages to them. A page puts its own window into the host's preferences
// window: a TPrefDialog builds it from a dialog template of the module, a TPrefForm uses a
// form built at run time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui.h"
#include "platform/windows.h"
#include "plugin/host_records.h"
#include "plugin/items.h"
#include "plugin/managed_list.h"

class TPrefDialog : public TManagedItem {
 public:
  // `name` is kept as a heap copy of the page's own; `template_name` is not copied and must
  // outlive the page.
  TPrefDialog(std::string_view name, std::string_view short_text, std::string_view long_text,
              std::int32_t bitmap, const char* template_name, TPlugin* plugin);
  // Releases the name; the window is neither withdrawn nor destroyed.
  ~TPrefDialog() override;

  virtual std::string GetName() const;
  virtual void SetName(const char* new_name);
  // Shows (show = 1) or hides (show = 0) the page as the host asks.
  virtual std::int32_t Show(TPrefsShowRecord* record);
  // The user's decision: 0 cancel, 1 apply, 2 apply and close. Ignored while the page has no
  // window announced.
  virtual std::int32_t Action(TPrefsActionRecord* record);
  // The page's dialog messages. 0: the default dialog handling applies.
  virtual std::intptr_t DialogProc(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
  // Once the window has been made and placed.
  virtual void AfterCreate();
  // The hook for actions 1 and 2.
  virtual std::int32_t Apply(TPrefsActionRecord* record);
  // The hook for action 0.
  virtual std::int32_t Cancel(TPrefsActionRecord* record);

  // The page's window while it is announced to the host; 0 when there is none.
  platform::WindowHandle window = 0;
  TPlugin* plugin;  // not owned
  std::string short_text;
  std::string long_text;
  const char* template_name;  // not owned; null for a form page
  std::int32_t bitmap;
  // Owned heap copy; registration, routing and the show record point at it.
  char* name = nullptr;

 protected:
  // What every show writes back: the page's own name and its page information.
  void WriteShowAnswer(TPrefsShowRecord& record);
  // The common part of Action; `withdraw` takes the window away from the host.
  template <class Withdraw>
  std::int32_t RunAction(TPrefsActionRecord& record, Withdraw withdraw);
};

class TPrefForm : public TPrefDialog {
 public:
  // Makes the page's form when the host first shows the page.
  using FormMaker = std::function<std::unique_ptr<platform::Form>()>;
  // The page owns `form` from now on.
  TPrefForm(std::string_view name, std::string_view short_text, std::string_view long_text,
            std::int32_t bitmap, std::unique_ptr<platform::Form> form, TPlugin* plugin);
  // The page makes its form with `make_form` at the first show, and owns it from then on.
  TPrefForm(std::string_view name, std::string_view short_text, std::string_view long_text,
            std::int32_t bitmap, FormMaker make_form, TPlugin* plugin);
  // The form goes first, then the rest of the page.
  ~TPrefForm() override;

  // The form is placed into the host's window and taken out again; it survives being
  // withdrawn and is announced anew at the next show. Where the page's windows and controls
  // last only while a page is shown (PageUi::only_while_shown), a form made by `make_form`
  // is destroyed instead once it is taken out, and made again at the next show.
  std::int32_t Show(TPrefsShowRecord* record) override;
  std::int32_t Action(TPrefsActionRecord* record) override;

  std::unique_ptr<platform::Form> form;
  FormMaker make_form;  // empty once used, unless the form is made at every show
  // Told just before the form is destroyed at a hide or removal, for whoever points into it.
  std::function<void()> on_form_dropped;

 private:
  // Hides the form and takes it out of the host's window, with a pump point in between
  // (docs/ARCHITECTURE.md).
  void TakeOut();
  // The window announced is no longer the form's: destroyed, with the host's window it sat in.
  bool WindowGone() const;
  // Where the form lives only while shown: withdraws its window (announced as `announced`,
  // 0 when the host was told already), destroys the form, and lets the page's windows go.
  void DropForm(platform::WindowHandle announced);
};

// The type of a TPref's pages.
class TPrefDialogsList : public TManagedList {};

class TPref : public TPIItem {
 public:
  TPref(bool option, TPlugin* plugin);
  // Stops, then destroys the pages.
  ~TPref() override;

  // Registers the pages ("prefsInitialize") unless already registered; a refusal leaves the
  // item not started, to try again at the next start.
  void Start() override;
  // Registration is for good: nothing happens.
  void Stop() override;
  // The top page's name; empty when there are no pages.
  virtual std::string GetTopName() const;
  // Routes a show record to the top page or a sub-page by name.
  virtual std::int32_t Show(TPrefsShowRecord* record);
  // Routes a dialog message to the page that has the window.
  virtual std::intptr_t DialogMessage(platform::WindowHandle window, unsigned message,
                                      std::uintptr_t wparam, std::intptr_t lparam);
  // Hands an action record to every page; the last page's result.
  virtual std::int32_t Action(TPrefsActionRecord* record);
  virtual std::int32_t ApplyAll(TPrefsActionRecord* record);
  virtual std::int32_t CancelAll(TPrefsActionRecord* record);

  bool option;
  std::unique_ptr<TPrefDialogsList> pages;  // index 0 is the top page

 private:
  // Every chain of nodes handed to the host. The host may hold on to one after the request,
  // so they all live as long as the item (until the library is unloaded).
  std::vector<std::unique_ptr<TPrefsNode[]>> node_chains_;
};

// The dialog procedure of template pages: routes to DialogMessage of plugin_instance.
std::intptr_t GL_STDCALL pref_dialog_proc(platform::WindowHandle window, unsigned message,
                                          std::uintptr_t wparam, std::intptr_t lparam);
