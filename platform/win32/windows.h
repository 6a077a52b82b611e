// Everything of the Win32 stand-in that program code includes.
#pragma once

#include "win32/controls.h"
#include "win32/kernel.h"
#include "win32/types.h"
#include "win32/user.h"
