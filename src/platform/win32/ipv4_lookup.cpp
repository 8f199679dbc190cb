// The lookup runs on a thread of the process's pool and owns its half of the shared state;
// a watcher that stops waiting just lets go of its own half.
#include "platform/win32/ipv4_lookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// How long each wait on the lookup lasts before the watch is consulted again, so a stop or
// deadline is noticed within about this time.
constexpr DWORD kWaitSliceMs = 50;

// Shared by the waiting caller and the pool thread; owners starts at 2, one per side, and
// whichever releases last deletes it, so a caller that stops waiting never frees memory the thread
// still uses.
struct Lookup {
    explicit Lookup(std::wstring name) : host(std::move(name)) {}
    ~Lookup() { CloseHandle(done); }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    void release() {
        // fetch_sub returns the count before the decrement, so 1 means this was the last owner.
        if (owners.fetch_sub(1) == 1) {
            delete this;
        }
    }

    const std::wstring host;
    // Manual-reset, so once set, every later wait on it returns at once.
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::wstring address;  // written before `done` is set
    std::atomic<int> owners{2};
};

void ensure_winsock() {
    static std::once_flag once;
    // call_once starts Winsock a single time per process, even when several first lookups run at
    // once.
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

void CALLBACK run(PTP_CALLBACK_INSTANCE /*instance*/, void* context) {
    auto* lookup = static_cast<Lookup*>(context);
    ADDRINFOW hints{};
    // AF_INET limits the results to IPv4; SOCK_STREAM keeps one entry per address instead of one
    // per socket type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    if (GetAddrInfoW(lookup->host.c_str(), nullptr, &hints, &found) == 0) {
        for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
            if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
                const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
                const auto* b = reinterpret_cast<const unsigned char*>(&ipv4->sin_addr);
                lookup->address = std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." +
                                  std::to_wstring(b[2]) + L"." + std::to_wstring(b[3]);
                break;
            }
        }
        FreeAddrInfoW(found);
    }
    // Set only after `address` is written, so a waiter woken by it reads the final value; the
    // release comes last because the Lookup may be freed by it.
    SetEvent(lookup->done);
    lookup->release();
}

}  // namespace

Ipv4Lookup look_up_ipv4(const std::wstring& host, int resolve_timeout_ms, TransferWatch& watch,
                        std::wstring& address) {
    ensure_winsock();
    auto* lookup = new Lookup(host);
    // With no event or no pool thread the lookup never ran, so this side alone frees it and
    // reports not_found.
    if (lookup->done == nullptr || !TrySubmitThreadpoolCallback(run, lookup, nullptr)) {
        delete lookup;
        return Ipv4Lookup::not_found;
    }
    const auto started = std::chrono::steady_clock::now();
    Ipv4Lookup end = Ipv4Lookup::not_found;
    for (;;) {
        if (WaitForSingleObject(lookup->done, kWaitSliceMs) == WAIT_OBJECT_0) {
            address = lookup->address;
            end = address.empty() ? Ipv4Lookup::not_found : Ipv4Lookup::found;
            break;
        }
        // Between slices, the transfer's watch decides whether a stop or its own deadline has
        // ended the wait.
        const TransferWatch::Verdict verdict = watch.check(false, 0);
        if (verdict == TransferWatch::Verdict::aborted) {
            end = Ipv4Lookup::aborted;
            break;
        }
        // The lookup's own bound applies only above 0: with 2000, the wait ends after the first
        // slice that finishes past two seconds.
        if (verdict == TransferWatch::Verdict::timed_out ||
            (resolve_timeout_ms > 0 && std::chrono::steady_clock::now() - started >
                                           std::chrono::milliseconds(resolve_timeout_ms))) {
            end = Ipv4Lookup::timed_out;
            break;
        }
    }
    // Drops the caller's share; after an abort or timeout the pool thread still finishes, frees
    // the Lookup and its result is discarded.
    lookup->release();
    return end;
}
