// Where scene objects get their textures. Every texture handed out lives until the process
// ends, so a name that a display list binds stays valid after the object that loaded it is gone.
#pragma once

#include "render/texture.h"

class TextureLibrary {
  public:
    // A texture of the caller's own, loaded from the file: the room's quads take these, and
    // each records its own upload into the room's display list.
    static const Texture* LoadPrivate(const char* fileName);

    // The one texture of this file, loaded on first use and then handed to every caller: for
    // the players and bullets that come and go during play, so a long game loads each file
    // once. Without a GL context on the calling thread: an empty texture (name 0), and nothing
    // is remembered. While a display list is being compiled the image would exist only in that
    // list, so a private texture is handed out instead.
    static const Texture* LoadShared(const char* fileName);
};
