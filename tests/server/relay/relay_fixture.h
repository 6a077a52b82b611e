// The relay in the test process with its real window, log list and input line, set up to host
// on a loopback address of its own, and helpers to connect test clients to it. RelayTest hosts
// before each test; RelayWindowTest leaves hosting to the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session.h"
#include "test_client.h"

class RelayWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the relay's message loop until `done` holds or `seconds` pass; returns `done()`.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 5);
    void PumpFor(double seconds);
    std::vector<std::string> Log();
    bool LogHas(const std::string& line);
    size_t LogCount(const std::string& line);
    // A client that has connected and taken its place in the relay's log.
    // `shownAs` is the name the relay records, when it differs.
    TestClient& Connect(const std::string& name, const std::string& shownAs = "");
    PlayerSlot Slot(int index);
    int SlotOf(const std::string& name);

    std::string host;
    HWND window = nullptr;
    std::vector<std::unique_ptr<TestClient>> clients;
};

class RelayTest : public RelayWindowTest {
  protected:
    void SetUp() override {
        RelayWindowTest::SetUp();
        ASSERT_GE(hrHostGame(window), 0);
        ASSERT_TRUE(LogHas("<- Login Server Listening ->"));
    }
};
