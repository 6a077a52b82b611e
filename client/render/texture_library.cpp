#include "render/texture_library.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "wgl/wgl.h"

namespace {

struct Library {
    std::mutex mutex;
    std::vector<std::unique_ptr<Texture>> privates;
    std::unordered_map<std::string, std::unique_ptr<Texture>> shared;
    Texture empty;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

bool CompilingDisplayList() {
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    return list != 0;
}

}  // namespace

const Texture* TextureLibrary::LoadPrivate(const char* fileName) {
    auto texture = std::make_unique<Texture>();
    texture->Load(fileName);
    Library& library = TheLibrary();
    std::lock_guard lock(library.mutex);
    return library.privates.emplace_back(std::move(texture)).get();
}

const Texture* TextureLibrary::LoadShared(const char* fileName) {
    Library& library = TheLibrary();
    if (fileName == nullptr || wglGetCurrentContext() == nullptr)
        return &library.empty;
    if (CompilingDisplayList())
        return LoadPrivate(fileName);
    std::lock_guard lock(library.mutex);
    std::unique_ptr<Texture>& texture = library.shared[fileName];
    if (!texture) {
        texture = std::make_unique<Texture>();
        texture->Load(fileName);
    }
    return texture.get();
}
