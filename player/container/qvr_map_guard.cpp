/*
 * Keeps a fixed table of address ranges that a process-wide SIGBUS handler searches when a memory
 * access fails. Adding a guard installs the handler if needed, claims a slot and publishes its
 * range. A fault inside a range swaps in a zero page and sets that slot's flag, which the reader
 * polls; other signals go to the earlier disposition. The slots are lock-free atomics because the
 * handler can interrupt a thread at any instruction and must not wait for a lock.
 */
#include "player/container/qvr_map_guard.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

struct QvrMapGuard {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0}; // 0 while the slot guards nothing
    std::atomic<bool> faulted{false};
    std::atomic<bool> taken{false};
};

namespace {

static_assert(std::atomic<uintptr_t>::is_always_lock_free, "the handler reads the slots");

// A recording at a time is what the system reads; the rest is room for tools and tests.
constexpr int kSlots = 32;
QvrMapGuard g_slots[kSlots];
struct sigaction g_previous {};
bool g_installed = false;

void pass_on(int signal, siginfo_t* info, void* context) {
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
        (g_previous.sa_flags & SA_SIGINFO) == 0) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: a fault happens again on return and ends the process as it
    // would have; a signal sent by someone is raised again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A positive si_code means the kernel raised the fault, so returning repeats the access. A
    // sent signal has no access to repeat and would be lost without raise().
    if (info == nullptr || info->si_code <= 0) {
        raise(signal);
    }
}

void on_sigbus(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr);
    if (info != nullptr && info->si_code > 0) {
        for (QvrMapGuard& slot : g_slots) {
            const uintptr_t end = slot.end.load();
            if (end == 0 || address < slot.begin.load() || address >= end) {
                continue;
            }
            const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            // Rounds down to the page start, as MAP_FIXED needs: with 4096-byte pages, 0x5a10
            // becomes 0x5000.
            void* at = reinterpret_cast<void*>(address & ~(page - 1));
            if (mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
                MAP_FAILED) {
                // Returning retries the interrupted access, which now reads zeros. Other lost
                // pages fault separately.
                slot.faulted.store(true);
                return;
            }
            break;
        }
    }
    pass_on(signal, info, context);
}

bool install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = on_sigbus;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        // Runs once, so a failed installation is remembered and every later add returns null.
        g_installed = sigaction(SIGBUS, &action, &g_previous) == 0;
    });
    return g_installed;
}

} // namespace

QvrMapGuard* qvr_map_guard_add(const void* bytes, size_t size) {
    if (bytes == nullptr || size == 0 || !install_handler()) {
        return nullptr;
    }
    for (QvrMapGuard& slot : g_slots) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true)) {
            const auto begin = reinterpret_cast<uintptr_t>(bytes);
            slot.faulted.store(false);
            slot.begin.store(begin);
            // Stored last: a nonzero end tells the handler that begin is already valid.
            slot.end.store(begin + size);
            return &slot;
        }
    }
    return nullptr;
}

void qvr_map_guard_remove(QvrMapGuard* guard) {
    if (guard == nullptr) {
        return;
    }
    // Cleared first so the handler skips the slot; taken is released last, so a new owner's range
    // is not wiped.
    guard->end.store(0);
    guard->begin.store(0);
    guard->faulted.store(false);
    guard->taken.store(false);
}

bool qvr_map_guard_faulted(const QvrMapGuard* guard) {
    return guard != nullptr && guard->faulted.load(std::memory_order_relaxed);
}
