/*
 * Both loaders pick the current context's library and return pointers it owns. Textures sit behind
 * unique_ptr, so those pointers survive growth of the containers.
 */
#include "render/texture_library.h"

namespace {

bool CompilingDisplayList() {
    GLint list = 0;
    glGetIntegerv(GL_LIST_INDEX, &list);
    return list != 0;
}

}  // namespace

const Texture* TextureLibrary::AddPrivate(const char* fileName) {
    auto texture = std::make_unique<Texture>();
    texture->Load(fileName);
    // Loading is done before locking, so the mutex covers only the list.
    std::lock_guard lock(mutex_);
    return privates_.emplace_back(std::move(texture)).get();
}

const Texture* TextureLibrary::LoadPrivate(const char* fileName) {
    return PerContext<TextureLibrary>::Current()->AddPrivate(fileName);
}

const Texture* TextureLibrary::LoadShared(const char* fileName) {
    static const Texture empty;
    if (fileName == nullptr || wglGetCurrentContext() == nullptr)
        return &empty;
    const std::shared_ptr<TextureLibrary> library = PerContext<TextureLibrary>::Current();
    if (CompilingDisplayList())
        return library->AddPrivate(fileName);
    // Held through the load, so two threads asking for one file cannot both load it. A failed load
    // stays stored as an empty texture and is not retried.
    std::lock_guard lock(library->mutex_);
    std::unique_ptr<Texture>& texture = library->shared_[fileName];
    if (!texture) {
        texture = std::make_unique<Texture>();
        texture->Load(fileName);
    }
    return texture.get();
}
