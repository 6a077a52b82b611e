// The room's display list as the game records it, which gives every texture its image again on
// each call, or a twin made by the same code whose images were uploaded once, outside the list.
// The twin is recorded through this library's own glTexImage2D, which keeps the images aside
// while a list is compiled and uploads them after it; the list keeps binds and filters.
#pragma once

#include <GL/gl.h>

// A new list in the current context; its textures come from the context's library.
GLuint RecordRoom(bool imagesUploadedOnce);
