#include "options.h"
#include "relay_window.h"

int main(int argc, char** argv) {
    if (std::optional<int> answered = AnswerCommandLine(argc, argv))
        return *answered;
    return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
}
