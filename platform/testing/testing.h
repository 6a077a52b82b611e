// Test-only control of the platform: calls made to fail on purpose and message boxes recorded
// instead of shown. Linked into tests alone.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

namespace platform::testing {

struct RecordedBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};

// While alive, the named call fails on its `nth` use from now on (1 is the next), `times` times
// in a row; any number of faults may be armed at once.
class FaultScope {
  public:
    explicit FaultScope(std::string call, int nth = 1, int times = 1);
    ~FaultScope();
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
    // How often the named call has been made since the scope began, whether it failed or not
    // (times 0 only counts). Calls that a stand-in refuses for invalid arguments before its
    // fault point (see ShouldFail) are not counted.
    int Calls() const;

  private:
    int id_;
};

// While alive, message boxes are recorded and answered with `answer` (0: the default button).
class MessageBoxRecorder {
  public:
    explicit MessageBoxRecorder(int answer = 0);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    std::vector<RecordedBox> Boxes() const;
};

// While alive, the performance counter reads the value set here instead of the clock.
class CounterScope {
  public:
    explicit CounterScope(LONGLONG start = 0);
    ~CounterScope();
    CounterScope(const CounterScope&) = delete;
    CounterScope& operator=(const CounterScope&) = delete;
    void Set(LONGLONG value);
    void Advance(LONGLONG ticks);
};

}  // namespace platform::testing
