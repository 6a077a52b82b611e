#include "shell/startup.h"

int main() {
    return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
}
