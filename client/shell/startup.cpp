/*
 * Brings the program up in dependency order, runs the message loop and closes the network
 * connection afterwards. The window comes first because input, the game's display list and the
 * network set-up rely on it or its context.
 */
#include "shell/startup.h"

#include "shell/main_window.h"
#include "shell/message_loop.h"

// Constructed in this order before the entry runs, destroyed in reverse after it returns.
SoundClip startupSound;
NetConnection theConnection;

InputManager* theInput = nullptr;
Game* theGame = nullptr;

// InputManager::Poll calls both callbacks without a null check, so each needs a function even when
// nothing is to happen.
void IgnoreKey(DWORD) {}

bool StartUp(bool fullscreenWanted) {
    if (!CreateMainWindow("OpenGL", 800, 600, 32, fullscreenWanted))
        return false;
    theInput = new InputManager();
    theInput->Init(mainWindow);
    theInput->SetKeyDownCallback(IgnoreKey);
    theInput->SetKeyUpCallback(IgnoreKey);
    theGame = new Game(theInput, &theConnection);
    return true;
}

HRESULT InitSystems() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // The Game constructor has already made the manager, so here this only records the window.
    startupSound.EnsureSoundManager(mainWindow);
    startupSound.Load("thx.wav", false);
    startupSound.SetListenerPosition(0, 0, 0);
    startupSound.SetListenerOrientation(0, 0, 1, 0, 1, 0);
    startupSound.Play();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    return theConnection.InitNetwork(mainWindow);
}

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!StartUp(false))
        return 0;
    InitSystems();
    RunMessageLoop();
    LeaveMessage leave = MakeLeaveMessage();
    theConnection.Send(&leave.header);
    theConnection.CleanupNetwork();
    return 0;
}
