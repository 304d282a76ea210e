#include "platform/win32/name_lookup.h"

#include <windows.h>

#include <utility>

#include "platform/sockets.h"

namespace platform::win32 {

int winsock_ready() {
  static int status = -1;
  if (status == 0) return 0;
  WSADATA data{};
  status = ::WSAStartup(MAKEWORD(2, 2), &data);
  return status;
}

bool parse_dotted(const std::string& text, in_addr& address) {
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string dotted(const in_addr& address) {
  char buf[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &address, buf, sizeof buf)) return {};
  return buf;
}

int lookup_error(int code) {
  if (code == 0) return 0;
  if (code == WSAENOBUFS) return wsa::kNoBufferSpace;
  return wsa::kHostNotFound;
}

std::string reverse_lookup(const std::string& address) {
  if (winsock_ready() != 0) return {};
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  if (!parse_dotted(address, sin.sin_addr)) return {};
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return {};
  return host;
}

}  // namespace platform::win32

namespace platform::win32 {
namespace {

struct LookupTask {
  NameResolver resolve;
  std::string dotted;
  std::shared_ptr<PeerLookup> lookup;
  HMODULE module;
};

DWORD WINAPI run_lookup(void* param) {
  HMODULE module = nullptr;
  {
    std::unique_ptr<LookupTask> task(static_cast<LookupTask*>(param));
    module = task->module;
    std::string name;
    try {
      name = task->resolve(task->dotted);
    } catch (...) {
      // Nothing found, as far as the socket is concerned.
    }
    task->lookup->finish(std::move(name));
  }
  // Drops the module's reference and ends the thread in one call that does not return here.
  ::FreeLibraryAndExitThread(module, 0);
}

}  // namespace

std::shared_ptr<PeerLookup> start_module_lookup(NameResolver resolve, const std::string& dotted) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&run_lookup), &module))
    return nullptr;
  auto lookup = std::make_shared<PeerLookup>();
  auto task = std::make_unique<LookupTask>(LookupTask{std::move(resolve), dotted, lookup, module});
  const HANDLE thread = ::CreateThread(nullptr, 0, &run_lookup, task.get(), 0, nullptr);
  if (!thread) {
    ::FreeLibrary(module);
    return nullptr;
  }
  (void)task.release();
  ::CloseHandle(thread);
  return lookup;
}

}  // namespace platform::win32
