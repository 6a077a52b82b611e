/*
 * Installs the presenter before WinMain runs, then returns WinMain's result as the exit code.
 */
#include "shell/startup.h"
#include "win32/sdl/install.h"

int main() {
    win32::sdl::InstallPresenter();
    return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
}
