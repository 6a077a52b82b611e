// Where scene objects get their textures. GL names belong to the context that made them, so each
// context has a library of its own, alive while something holds it (the game, a test's window):
// a texture handed out stays valid as long as that, also for a display list that binds it, and a
// context made after another is gone never sees the names of the one before.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/per_context.h"
#include "render/texture.h"

// The textures of one context (see PerContext).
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

  private:
    const Texture* AddPrivate(const char* fileName);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Texture>> privates_;
    std::unordered_map<std::string, std::unique_ptr<Texture>> shared_;
};
