/*
 * Lets tests steer the platform through three hooks: named calls fail on request, message boxes
 * are recorded, and the performance counter reads a chosen value. Faults and boxes sit in one
 * process-wide state, and scopes and hooks alike take its mutex before touching it. The counter
 * value is a separate atomic, so reading it needs no lock.
 */
#include "testing/testing.h"

#include <atomic>
#include <map>
#include <mutex>

#include "win32/test_hooks.h"
#include "win32/user.h"

namespace platform::testing {

namespace {

struct Fault {
    std::string call;
    int skip;
    int times;
    int calls = 0;
};

struct State {
    std::mutex mutex;
    int nextId = 1;
    std::map<int, Fault> faults;
    std::vector<RecordedBox> boxes;
    int answer = 0;
};

State& Shared() {
    static State state;
    return state;
}

bool OnCall(std::string_view call) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    bool fail = false;
    for (auto& [id, f] : s.faults) {
        if (f.call != call)
            continue;
        // Each matching fault counts the call, so the loop runs on after a hit. With nth 3 and
        // times 2, skip is 2 and calls 3 and 4 fail.
        ++f.calls;
        if (f.calls > f.skip && f.calls <= f.skip + f.times)
            fail = true;
    }
    return fail;
}

int OnBox(HWND owner, const char* text, const char* caption, UINT style) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.boxes.push_back({owner, text, caption, style});
    if (s.answer != 0)
        return s.answer;
    // With answer 0, a yes/no box gets IDYES and other types get IDOK.
    return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

std::atomic<LONGLONG> counterValue{0};
LONGLONG ReadCounter() {
    return counterValue.load();
}

}  // namespace

CounterScope::CounterScope(LONGLONG start) {
    // Stored before the hook goes in, so the first hooked read already sees the start value.
    counterValue.store(start);
    InstallCounterHook(&ReadCounter);
}
CounterScope::~CounterScope() {
    InstallCounterHook(nullptr);
}
void CounterScope::Set(LONGLONG value) {
    counterValue.store(value);
}
void CounterScope::Advance(LONGLONG ticks) {
    counterValue.fetch_add(ticks);
}

FaultScope::FaultScope(std::string call, int nth, int times) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    id_ = s.nextId++;
    s.faults.emplace(id_, Fault{std::move(call), nth - 1, times});
    InstallFaultHook(&OnCall);
}

FaultScope::~FaultScope() {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    // The hook stays installed for other live scopes; once no faults are left, OnCall returns
    // false.
    s.faults.erase(id_);
}

int FaultScope::Calls() const {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.faults.at(id_).calls;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    // Boxes and answer are shared, so a second recorder created while one is alive wipes the first
    // one's record.
    s.boxes.clear();
    s.answer = answer;
    InstallMessageBoxHook(&OnBox);
}

MessageBoxRecorder::~MessageBoxRecorder() {
    InstallMessageBoxHook(nullptr);
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.boxes.clear();
}

std::vector<RecordedBox> MessageBoxRecorder::Boxes() const {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.boxes;
}

}  // namespace platform::testing
