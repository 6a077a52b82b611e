/*
 * Hosts the relay's window and session inside the test process and drives them from the test's
 * thread. Setting up builds the window, its controls and the network objects, then ties the device
 * address to this process's loopback host, all before any hosting. Posted messages are handled
 * only while a test pumps, so the waiting helpers run the message loop between checks. The log
 * helpers read the list box itself, and the slot helpers copy table entries under slotLock.
 */
#include "relay_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "log.h"
#include "private_network.h"
#include "relay_window.h"

namespace {

// Where the machine allows, the relay hosts in a network of the test's own, so that nothing
// else holding port 6000 on every address gets in its way.
const bool privateNetwork = e2e::EnterPrivateNetwork();

// Loopback is all of 127/8: each test process hosts on an address of its own, in a range that
// other tests' hosts do not use.
std::string OwnLoopbackAddress() {
    // The low 16 bits of the process id become the last two numbers: 0x1234 gives 127.254.18.52. A
    // low byte of 0 becomes 1.
    unsigned pid = static_cast<unsigned>(getpid());
    return "127.254." + std::to_string((pid >> 8) & 0xFF) + "." +
           std::to_string(std::max(pid & 0xFF, 1u));
}

}  // namespace

void RelayWindowTest::SetUp() {
    host = OwnLoopbackAddress();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = RelayWindowProc;
    c.hInstance = instance;
    c.lpszClassName = kRelayClassName;
    ASSERT_NE(RegisterClassExA(&c), 0);
    window = CreateWindowExA(0, kRelayClassName, "Pelterhub", WS_OVERLAPPEDWINDOW, 100, 100, 600,
                             400, nullptr, 0, instance, nullptr);
    CreateChildControls(window, instance);
    ShowWindow(window, SW_SHOW);
    ASSERT_EQ(InitNetwork(window), 0);
    // Each test is a fresh start of the program, whose table starts zeroed.
    EnterCriticalSection(&slotLock);
    std::memset(slotTable, 0, sizeof slotTable);
    LeaveCriticalSection(&slotLock);
    std::u16string wide(host.begin(), host.end());
    deviceAddress->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(),
                                static_cast<DWORD>((wide.size() + 1) * 2), DPNA_DATATYPE_STRING);
}

void RelayWindowTest::TearDown() {
    // The clients go first, while the relay they are connected to still stands.
    clients.clear();
    // A test may already have destroyed the window itself.
    if (IsWindow(window))
        DestroyWindow(window);
    MSG msg;
    // Leftover messages, WM_QUIT among them, must not reach the next test's loop.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Registering a class name that is still registered fails, so the next SetUp depends on this.
    UnregisterClassA(kRelayClassName, GetModuleHandleA(nullptr));
}

// The queue is emptied and the condition checked before the deadline is looked at, so even a time
// of 0 gives one full drain and one check.
bool RelayWindowTest::PumpUntil(const std::function<bool()>& done, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RelayWindowTest::PumpFor(double seconds) {
    PumpUntil([] { return false; }, seconds);
}

std::vector<std::string> RelayWindowTest::Log() {
    std::vector<std::string> lines;
    LRESULT count = SendMessageA(logList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string line(static_cast<size_t>(SendMessageA(logList, LB_GETTEXTLEN, i, 0)), '\0');
        // LB_GETTEXT also writes a terminator, which LB_GETTEXTLEN does not count; it lands on the
        // string's own closing zero.
        SendMessageA(logList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(line);
    }
    return lines;
}

bool RelayWindowTest::LogHas(const std::string& line) {
    return LogCount(line) > 0;
}

// Only whole lines count; a line that merely contains the text does not.
size_t RelayWindowTest::LogCount(const std::string& line) {
    std::vector<std::string> lines = Log();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TestClient& RelayWindowTest::Connect(const std::string& name, const std::string& shownAs) {
    clients.push_back(std::make_unique<TestClient>(name, host));
    TestClient& client = *clients.back();
    bool connected = false;
    PumpUntil([&] {
        // Once seen, the connection stays noted while the loop goes on waiting for the slot and
        // its log line.
        connected = client.WaitConnected() == DPN_OK || connected;
        int slot = SlotOf(shownAs.empty() ? name : shownAs);
        return connected && slot >= 0 &&
               LogHas("<Slot" + std::to_string(slot) + "><" + (shownAs.empty() ? name : shownAs) +
                      "> Is In The Game");
    });
    EXPECT_TRUE(connected) << name;
    return client;
}

PlayerSlot RelayWindowTest::Slot(int index) {
    // The entry is copied under the lock, so the caller can read it at leisure after the relay has
    // moved on.
    EnterCriticalSection(&slotLock);
    PlayerSlot slot = slotTable[index];
    LeaveCriticalSection(&slotLock);
    return slot;
}

// Returns the lowest slot in use under that name, or -1. The lock is taken anew for each slot, so
// the scan is not one snapshot of the table.
int RelayWindowTest::SlotOf(const std::string& name) {
    for (int i = 0; i < kSlotCount; ++i) {
        PlayerSlot slot = Slot(i);
        if (slot.inUse && name == slot.name)
            return i;
    }
    return -1;
}
