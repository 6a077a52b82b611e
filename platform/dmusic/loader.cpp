// The loader: resolves file names in its search directory and reads wave files into segments.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "dmusic/dmusic.h"
#include "dmusic/segment.h"
#include "dmusic/wave_reader.h"
#include "win32/kernel.h"
#include "win32/test_hooks.h"

const CLSID CLSID_DirectMusicLoader = {
    0x6b3c1e20, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x20}};

namespace dmusic {
namespace {

// The Win32 error "path not found" as an HRESULT.
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);

// A zero-terminated UTF-16 name as UTF-8; empty when it is empty, invalid or too long.
std::string ToUtf8(const WCHAR* wide) {
    char text[MAX_PATH * 4];
    // With -1 the returned length counts the terminating zero: "a.wav" gives 6 and a string of 5
    // bytes. A length of 1 is an empty name and 0 a failure; both end as an empty string.
    int length = WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return length > 1 ? std::string(text, static_cast<std::size_t>(length - 1)) : std::string();
}

class Loader final : public IDirectMusicLoader8, public com::RefCounted {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return com::Answer<IDirectMusicLoader8>(this, iid, IID_IDirectMusicLoader8, object);
    }
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT SetSearchDirectory(REFGUID objectClass, WCHAR* path, BOOL) override {
        if (path == nullptr)
            return E_POINTER;
        if (!(objectClass == GUID_DirectMusicAllTypes || objectClass == CLSID_DirectMusicSegment))
            return E_INVALIDARG;
        std::filesystem::path directory = ToUtf8(path);
        std::error_code error;
        // The error_code overload does not throw on a file system error; the path then counts as
        // no directory, and the previous search directory stays in use.
        if (directory.empty() || !std::filesystem::is_directory(directory, error))
            return kPathNotFound;
        searchDirectory_ = directory;
        return S_OK;
    }

    HRESULT LoadObjectFromFile(REFGUID classId, REFIID iid, WCHAR* fileName,
                               void** object) override {
        if (object == nullptr || fileName == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (platform::ShouldFail("LoadObjectFromFile"))
            return E_FAIL;
        if (!(classId == CLSID_DirectMusicSegment))
            return E_INVALIDARG;
        std::filesystem::path name = ToUtf8(fileName);
        if (name.empty())
            return E_INVALIDARG;
        // An absolute name ignores the search directory.
        std::filesystem::path file = name.is_absolute() ? name : searchDirectory_ / name;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            return DMUS_LOAD_E_NO_FILE;
        // Asked only once the file is known to exist, so that a missing file and an unreadable one
        // get different answers.
        if (access(file.c_str(), R_OK) != 0)
            return DMUS_LOAD_E_UNREADABLE;
        std::optional<PcmSound> sound = ReadWaveFile(file.string());
        if (!sound)
            return E_FAIL;
        // Each load reads the file again and makes a new segment. The samples are shared and
        // const, so the segment and a mixer command can hold them at the same time without
        // copying.
        auto* segment = new Segment(std::make_shared<const PcmSound>(std::move(*sound)));
        HRESULT hr = segment->QueryInterface(iid, object);
        // Gives up the creating reference; if QueryInterface refused iid, this destroys the
        // segment and its hr is returned.
        segment->Release();
        return hr;
    }

  private:
    // Empty until set: names then resolve in the current directory of the moment.
    std::filesystem::path searchDirectory_;
};

HRESULT CreateLoader(REFIID iid, void** object) {
    auto* loader = new Loader;
    HRESULT hr = loader->QueryInterface(iid, object);
    loader->Release();
    return hr;
}

// A namespace-scope object, so the registration is made during static initialization and not by a
// call.
const com::ComClassRegistration registration(CLSID_DirectMusicLoader, CreateLoader);

}  // namespace
}  // namespace dmusic
