#include "platform/win32/peer_owner.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <sddl.h>
// clang-format on

#include <vector>

namespace platform::win32 {
namespace {

class SystemOwnerLookup final : public OwnerLookup {
 public:
  std::optional<std::uint32_t> connection_owner(TcpEnd local, TcpEnd remote) override {
    std::vector<unsigned char> table;
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the two calls: asked again until it fits.
    for (int tries = 0; tries < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++tries) {
      table.resize(size + 4096);
      size = static_cast<DWORD>(table.size());
      result = ::GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET,
                                     TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (result != NO_ERROR) return std::nullopt;
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = rows->table[i];
      if (row.dwLocalAddr == local.address &&
          ntohs(static_cast<u_short>(row.dwLocalPort)) == local.port &&
          row.dwRemoteAddr == remote.address &&
          ntohs(static_cast<u_short>(row.dwRemotePort)) == remote.port) {
        // Process 0 (the idle process) owns no socket: a table that says 0 names nobody, as
        // wine's does for a socket it cannot place.
        if (row.dwOwningPid == 0) return std::nullopt;
        return static_cast<std::uint32_t>(row.dwOwningPid);
      }
    }
    return std::nullopt;
  }

  std::uint32_t own_process() override { return ::GetCurrentProcessId(); }

  std::optional<std::string> process_user(std::uint32_t process) override {
    HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle) return std::nullopt;
    std::optional<std::string> user = token_user(handle);
    ::CloseHandle(handle);
    return user;
  }

  std::optional<std::string> own_user() override { return token_user(::GetCurrentProcess()); }

  bool under_wine() override {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
  }

 private:
  static std::optional<std::string> token_user(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
    std::optional<std::string> text;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    char* sid_text = nullptr;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                 &sid_text)) {
      text = sid_text;
      ::LocalFree(sid_text);
    }
    ::CloseHandle(token);
    return text;
  }
};

OwnerLookup* replaced = nullptr;

}  // namespace

PeerOwner decide_peer_owner(OwnerLookup& lookup, TcpEnd peer, TcpEnd ours) {
  const std::optional<std::uint32_t> process = lookup.connection_owner(peer, ours);
  if (!process) {
    if (lookup.under_wine()) return {PeerOwner::Kind::unlisted_under_wine, ""};
    return {};
  }
  const std::string who = "process " + std::to_string(*process);
  if (*process == lookup.own_process()) return {PeerOwner::Kind::same_user, who + " (this one)"};
  const std::optional<std::string> user = lookup.process_user(*process);
  const std::optional<std::string> mine = lookup.own_user();
  if (!user || !mine) return {PeerOwner::Kind::unknown, who + " (its user cannot be read)"};
  return {*user == *mine ? PeerOwner::Kind::same_user : PeerOwner::Kind::other_user,
          who + " (" + *user + ")"};
}

OwnerLookup& owner_lookup() {
  static SystemOwnerLookup system;
  return replaced ? *replaced : system;
}

void set_owner_lookup(OwnerLookup* lookup) { replaced = lookup; }

}  // namespace platform::win32
