/*
 * Answers a command line at once, or installs the console presenter before WinMain creates its
 * window.
 */
#include "options.h"
#include "relay_window.h"
#include "win32/console/install.h"

int main(int argc, char** argv) {
    if (std::optional<int> answered = AnswerCommandLine(argc, argv))
        return *answered;
    win32::console::InstallPresenter();
    return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
}
