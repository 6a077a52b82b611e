/*
 * Checks and forwards 3D listener and buffer settings to the mixer, which holds the values.
 * Setters build a full parameter structure, validate it and only then store it, so a refused call
 * changes nothing. Single-value setters start from the mixer's current values and replace just
 * their own fields.
 */
#include "dmusic/spatial.h"

#include <cmath>

namespace dmusic {
namespace {

bool Finite(const D3DVECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// Used for the listener's front and top vectors, which give no direction when all three parts are
// zero.
bool NonZero(const D3DVECTOR& v) {
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

// Rolloff and Doppler need no isfinite test: NaN fails both comparisons and infinity fails the
// upper bound. The distance factor has no upper bound, so it is tested explicitly.
bool Valid(const DS3DLISTENER& l) {
    return l.dwSize == sizeof(DS3DLISTENER) && Finite(l.vPosition) && Finite(l.vVelocity) &&
           Finite(l.vOrientFront) && Finite(l.vOrientTop) && NonZero(l.vOrientFront) &&
           NonZero(l.vOrientTop) && std::isfinite(l.flDistanceFactor) &&
           l.flDistanceFactor > 0.0f && l.flRolloffFactor >= 0.0f &&
           l.flRolloffFactor <= DS3D_MAXROLLOFFFACTOR && l.flDopplerFactor >= 0.0f &&
           l.flDopplerFactor <= DS3D_MAXDOPPLERFACTOR;
}

// Minimum and maximum distance are not compared with each other, so their setters can be called in
// either order. Cone angles must satisfy inside <= outside <= 360; 90 and 120 pass, 120 and 90
// don't.
bool Valid(const DS3DBUFFER& b) {
    return b.dwSize == sizeof(DS3DBUFFER) && Finite(b.vPosition) && Finite(b.vVelocity) &&
           Finite(b.vConeOrientation) && b.dwInsideConeAngle <= b.dwOutsideConeAngle &&
           b.dwOutsideConeAngle <= 360 && b.lConeOutsideVolume >= DSBVOLUME_MIN &&
           b.lConeOutsideVolume <= 0 && std::isfinite(b.flMinDistance) &&
           std::isfinite(b.flMaxDistance) && b.flMinDistance > 0.0f && b.flMaxDistance > 0.0f &&
           b.dwMode <= DS3DMODE_DISABLE;
}

}  // namespace

HRESULT Listener::QueryInterface(REFIID iid, void** object) {
    return com::Answer<IDirectSound3DListener>(this, iid, IID_IDirectSound3DListener, object);
}

HRESULT Listener::GetAllParameters(DS3DLISTENER* parameters) {
    if (parameters == nullptr)
        return E_POINTER;
    // The caller must fill in dwSize before the call, as it shows that the whole structure may be
    // written.
    if (parameters->dwSize != sizeof(DS3DLISTENER))
        return E_INVALIDARG;
    *parameters = mixer_->Listener();
    return S_OK;
}

HRESULT Listener::SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) {
    if (parameters == nullptr)
        return E_POINTER;
    if (apply != DS3D_IMMEDIATE || !Valid(*parameters))
        return E_INVALIDARG;
    mixer_->SetListener(*parameters);
    return S_OK;
}

HRESULT Listener::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                 float topZ, DWORD apply) {
    DS3DLISTENER l = mixer_->Listener();
    l.vOrientFront = {frontX, frontY, frontZ};
    l.vOrientTop = {topX, topY, topZ};
    // Goes through SetAllParameters so the changed copy gets the same checks as a full update.
    return SetAllParameters(&l, apply);
}

Buffer3D::Buffer3D(AudioPath* path) : path_(path) {
    path_->AddRef();
}

Buffer3D::~Buffer3D() {
    path_->Release();
}

HRESULT Buffer3D::QueryInterface(REFIID iid, void** object) {
    return com::Answer<IDirectSound3DBuffer>(this, iid, IID_IDirectSound3DBuffer, object);
}

HRESULT Buffer3D::GetAllParameters(DS3DBUFFER* parameters) {
    if (parameters == nullptr)
        return E_POINTER;
    if (parameters->dwSize != sizeof(DS3DBUFFER))
        return E_INVALIDARG;
    *parameters = path_->MixerInUse()->PathBuffer(path_->Id());
    return S_OK;
}

HRESULT Buffer3D::SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) {
    if (parameters == nullptr)
        return E_POINTER;
    // The copy includes dwSize, so Modify's validation also judges the size the caller set.
    return Modify(apply, [parameters](DS3DBUFFER& b) { b = *parameters; });
}

HRESULT Buffer3D::SetPosition(float x, float y, float z, DWORD apply) {
    return Modify(apply, [=](DS3DBUFFER& b) { b.vPosition = {x, y, z}; });
}

HRESULT Buffer3D::SetMinDistance(float distance, DWORD apply) {
    return Modify(apply, [=](DS3DBUFFER& b) { b.flMinDistance = distance; });
}

HRESULT Buffer3D::SetMaxDistance(float distance, DWORD apply) {
    return Modify(apply, [=](DS3DBUFFER& b) { b.flMaxDistance = distance; });
}

// Every setter ends here. The change is applied to a local copy, and the mixer sees it only if the
// complete result is valid. The template can be defined in this source file because all its uses
// are here too.
template <typename Change>
HRESULT Buffer3D::Modify(DWORD apply, Change change) {
    Mixer& mixer = *path_->MixerInUse();
    DS3DBUFFER b = mixer.PathBuffer(path_->Id());
    change(b);
    if (apply != DS3D_IMMEDIATE || !Valid(b))
        return E_INVALIDARG;
    mixer.SetPathBuffer(path_->Id(), b);
    return S_OK;
}

}  // namespace dmusic
