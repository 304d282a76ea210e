#include "plugin/prefs_pages.h"

#include <cstring>
#include <utility>

#include "plugin/plugin.h"

namespace {

TPrefDialog* page_at(const TPrefDialogsList& pages, std::int32_t index) {
  return dynamic_cast<TPrefDialog*>(pages.Get(index));
}

}  // namespace

// --- TPrefDialog ---

TPrefDialog::TPrefDialog(std::string_view page_name, std::string_view short_text,
                         std::string_view long_text, std::int32_t bitmap, const char* template_name,
                         TPlugin* plugin)
    : plugin(plugin),
      short_text(short_text),
      long_text(long_text),
      template_name(template_name),
      bitmap(bitmap) {
  const std::string copy(page_name);
  name = heap_text_dup(copy.c_str());
}

TPrefDialog::~TPrefDialog() { heap_text_release(name); }

std::string TPrefDialog::GetName() const { return text_or_empty(name); }

void TPrefDialog::SetName(const char* new_name) { heap_text_replace(name, new_name); }

void TPrefDialog::WriteShowAnswer(TPrefsShowRecord& record) {
  record.top_name = name;
  TPrefsPageInfo page_info;
  init_record(page_info);
  fixed_copy(page_info.short_text, short_text);
  fixed_copy(page_info.long_text, long_text);
  page_info.bitmap = bitmap;
  std::memcpy(&record.page_info, &page_info, sizeof page_info);
}

std::int32_t TPrefDialog::Show(TPrefsShowRecord* record) {
  auto& windows = plugin->platform->page_ui().windows();
  if (record->show == 1) {
    if (window == 0) {
      window = plugin->CreatePageDialog(template_name, record->parent);
      windows.set_window_pos(window, 0, record->x, record->y, 0, 0,
                             platform::kSwpNoSize | platform::kSwpNoZOrder);
      AfterCreate();
    }
    WriteShowAnswer(*record);
    windows.show_window(window, platform::kSwShow);
  } else if (record->show == 0 && window != 0) {
    windows.show_window(window, platform::kSwHide);
  }
  return 0;
}

template <class Withdraw>
std::int32_t TPrefDialog::RunAction(TPrefsActionRecord& record, Withdraw withdraw) {
  if (window == 0) return 0;
  std::int32_t result = 0;
  switch (record.action) {
    case 0:
      result = Cancel(&record);
      withdraw();
      window = 0;
      break;
    case 1:
      result = Apply(&record);
      break;
    case 2:
      result = Apply(&record);
      withdraw();
      window = 0;
      break;
    default:
      break;
  }
  return result;
}

std::int32_t TPrefDialog::Action(TPrefsActionRecord* record) {
  return RunAction(*record, [this] { plugin->RemovePageDialog(window); });
}

std::intptr_t TPrefDialog::DialogProc(unsigned, std::uintptr_t, std::intptr_t) { return 0; }

void TPrefDialog::AfterCreate() {}

std::int32_t TPrefDialog::Apply(TPrefsActionRecord*) { return 0; }

std::int32_t TPrefDialog::Cancel(TPrefsActionRecord*) { return 0; }

// --- TPrefForm ---

TPrefForm::TPrefForm(std::string_view name, std::string_view short_text, std::string_view long_text,
                     std::int32_t bitmap, std::unique_ptr<platform::Form> form, TPlugin* plugin)
    : TPrefDialog(name, short_text, long_text, bitmap, nullptr, plugin), form(std::move(form)) {}

TPrefForm::TPrefForm(std::string_view name, std::string_view short_text, std::string_view long_text,
                     std::int32_t bitmap, FormMaker make_form, TPlugin* plugin)
    : TPrefDialog(name, short_text, long_text, bitmap, nullptr, plugin),
      make_form(std::move(make_form)) {}

TPrefForm::~TPrefForm() { form.reset(); }

bool TPrefForm::WindowGone() const {
  if (!plugin->platform->page_ui().windows().window(window)) return true;
  return !form || !form->has_handle() || form->handle() != window;
}

std::int32_t TPrefForm::Show(TPrefsShowRecord* record) {
  if (!form && record->show == 1 && make_form) {
    FormMaker make = std::move(make_form);
    make_form = nullptr;
    form = make();
    if (form && plugin->platform->page_ui().only_while_shown()) make_form = std::move(make);
  }
  if (!form) return 0;
  if (record->show == 1) {
    // The host destroyed the window the form sat in, and the form's window with it: the host
    // knows nothing of the window the form makes now, so it is announced and placed as at
    // first.
    if (window != 0 && WindowGone()) window = 0;
    if (window == 0) {
      window = form->handle();
      plugin->SendDialogRequest("dialogAdd", window);
      plugin->platform->page_ui().windows().set_window_pos(
          window, 0, record->x, record->y, 0, 0, platform::kSwpNoSize | platform::kSwpNoZOrder);
      AfterCreate();
    }
    WriteShowAnswer(*record);
    form->set_parent_window(record->parent);
    form->show();
  } else if (record->show == 0 && window != 0) {
    TakeOut();
    DropForm(window);
  }
  return 0;
}

void TPrefForm::DropForm(platform::WindowHandle announced) {
  // Only a form this page can make again goes.
  if (!form || !make_form) return;
  platform::Platform& platform = *plugin->platform;
  if (!platform.page_ui().only_while_shown()) return;
  if (announced != 0 && platform.page_ui().windows().window(announced))
    plugin->SendDialogRequest("dialogRemove", announced);
  window = 0;
  if (on_form_dropped) on_form_dropped();
  form.reset();
  platform.release_page_ui();
}

void TPrefForm::TakeOut() {
  if (!form) return;
  form->hide();
  plugin->platform->process_messages();
  // Re-read after the messages: a handler in between may have replaced or dropped the form.
  if (form) form->set_parent_window(0);
}

std::int32_t TPrefForm::Action(TPrefsActionRecord* record) {
  return RunAction(*record, [this] {
    // The window announced is the one withdrawn, whatever runs while the form is taken out.
    const platform::WindowHandle announced = window;
    TakeOut();
    // A window destroyed with the host's is not the host's to remove any more.
    if (plugin->platform->page_ui().windows().window(announced))
      plugin->SendDialogRequest("dialogRemove", announced);
    DropForm(0);
  });
}

// --- TPref ---

TPref::TPref(bool option, TPlugin* plugin)
    : TPIItem(plugin), option(option), pages(std::make_unique<TPrefDialogsList>()) {}

TPref::~TPref() {
  TPref::Stop();
  pages.reset();
}

void TPref::Start() {
  if (started || pages->Count() == 0 || !plugin->HasHost()) return;
  const TPrefDialog* top = page_at(*pages, 0);

  // One node per sub-page, chained in page order.
  std::vector<const char*> sub_names;
  for (std::int32_t i = 1; i < pages->Count(); ++i)
    if (const TPrefDialog* page = page_at(*pages, i)) sub_names.push_back(page->name);
  TPrefsNode* first_node = nullptr;
  if (!sub_names.empty()) {
    auto chain = std::make_unique<TPrefsNode[]>(sub_names.size());
    for (std::size_t i = 0; i < sub_names.size(); ++i) {
      init_record(chain[i]);
      chain[i].name = sub_names[i];
      chain[i].next = i + 1 < sub_names.size() ? &chain[i + 1] : nullptr;
    }
    first_node = chain.get();
    node_chains_.push_back(std::move(chain));
  }

  TPrefsInitRecord record;
  init_record(record);
  record.option = option ? 1 : 0;
  record.top_name = top ? top->name : nullptr;
  record.first_node = first_node;
  started = plugin->SendRequest("prefsInitialize", &record) == 0;
}

void TPref::Stop() {}

std::string TPref::GetTopName() const {
  if (pages->Count() == 0) return {};
  const TPrefDialog* top = page_at(*pages, 0);
  return top ? top->GetName() : std::string();
}

std::int32_t TPref::Show(TPrefsShowRecord* record) {
  if (pages->Count() == 0) return 0;
  TPrefDialog* top = page_at(*pages, 0);
  const char* top_name = top ? top->name : nullptr;
  if (texts_equal(top_name, record->top_name) && record->sub_name == nullptr)
    return top ? top->Show(record) : 0;
  // Sub-pages only: a sub_name equal to the top page's own name does not reach the top page.
  for (std::int32_t i = 1; i < pages->Count(); ++i) {
    TPrefDialog* page = page_at(*pages, i);
    if (!page) continue;
    if (texts_equal(page->name, record->sub_name) && texts_equal(top_name, record->top_name))
      return page->Show(record);
  }
  return 0;
}

std::intptr_t TPref::DialogMessage(platform::WindowHandle window, unsigned message,
                                   std::uintptr_t wparam, std::intptr_t lparam) {
  for (std::int32_t i = 0; i < pages->Count(); ++i) {
    TPrefDialog* page = page_at(*pages, i);
    if (page && page->window == window) return page->DialogProc(message, wparam, lparam);
  }
  return 0;
}

namespace {

// Every page (null entries skipped) gets `call`; the last page's result. Only the pages there
// when the walk begins are visited.
template <class Call>
std::int32_t for_every_page(TPrefDialogsList& pages, Call call) {
  std::int32_t result = 0;
  const std::int32_t count = pages.Count();
  for (std::int32_t i = 0; i < count && i < pages.Count(); ++i)
    if (TPrefDialog* page = page_at(pages, i)) result = call(*page);
  return result;
}

}  // namespace

std::int32_t TPref::Action(TPrefsActionRecord* record) {
  return for_every_page(*pages, [record](TPrefDialog& page) { return page.Action(record); });
}

std::int32_t TPref::ApplyAll(TPrefsActionRecord* record) {
  return for_every_page(*pages, [record](TPrefDialog& page) { return page.Apply(record); });
}

std::int32_t TPref::CancelAll(TPrefsActionRecord* record) {
  return for_every_page(*pages, [record](TPrefDialog& page) { return page.Cancel(record); });
}

// --- the dialog procedure ---

std::intptr_t GL_STDCALL pref_dialog_proc(platform::WindowHandle window, unsigned message,
                                          std::uintptr_t wparam, std::intptr_t lparam) {
  if (!plugin_instance) return 0;
  std::intptr_t result = 0;
  guarded_entry([&] {
    result = plugin_instance->DialogMessage(window, message, wparam, lparam);
    return 0;
  });
  return result;
}
