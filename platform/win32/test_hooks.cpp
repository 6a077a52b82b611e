/*
 * Holds three process-wide function pointers in atomics, null until installed, so that one thread
 * can swap a hook while others consult it.
 */
#include "win32/test_hooks.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<FaultHook> faultHook{nullptr};
std::atomic<MessageBoxHook> messageBoxHook{nullptr};
std::atomic<CounterHook> counterHook{nullptr};
}  // namespace

void InstallFaultHook(FaultHook hook) {
    faultHook.store(hook);
}
void InstallMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook.store(hook);
}
void InstallCounterHook(CounterHook hook) {
    counterHook.store(hook);
}

bool ShouldFail(std::string_view call) {
    // Loaded once, so a hook cleared by another thread after the null test cannot turn the call
    // into one through null.
    FaultHook hook = faultHook.load(std::memory_order_relaxed);
    return hook != nullptr && hook(call);
}

MessageBoxHook CurrentMessageBoxHook() {
    return messageBoxHook.load();
}

CounterHook CurrentCounterHook() {
    return counterHook.load(std::memory_order_relaxed);
}

}  // namespace platform
