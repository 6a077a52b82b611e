// The game's entry and the order in which its parts start and stop.
#pragma once

#include "net/net_connection.h"
#include "sound/sound_clip.h"
#include "win32/windows.h"
#include "world/game.h"
#include "world/input_manager.h"

extern SoundClip startupSound;
extern NetConnection theConnection;
extern InputManager* theInput;
extern Game* theGame;

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
// Creates the window, the input manager and the game; false, having made nothing more, when
// the window cannot be created.
bool StartUp(bool fullscreenWanted);
// Fixed GL state, the start-up sound and the network set-up; the network's result.
HRESULT InitSystems();
void IgnoreKey(DWORD key);
