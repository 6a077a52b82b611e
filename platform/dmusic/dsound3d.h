// DirectSound 3D as the game uses it: the listener of the primary buffer and the 3D buffer of
// an audio path. Coordinates are left-handed (x right, y up, z into the screen).
#pragma once

#include "com/com.h"

struct D3DVECTOR {
    float x;
    float y;
    float z;
};

// Changes take effect at once; deferred changes are not offered.
constexpr DWORD DS3D_IMMEDIATE = 0x0;

constexpr DWORD DS3DMODE_NORMAL = 0x0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 0x1;
constexpr DWORD DS3DMODE_DISABLE = 0x2;

constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
constexpr DWORD DS3D_DEFAULTCONEANGLE = 360;
constexpr LONG DS3D_DEFAULTCONEOUTSIDEVOLUME = 0;
constexpr float DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
constexpr float DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float DS3D_DEFAULTDOPPLERFACTOR = 1.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;
constexpr LONG DSBVOLUME_MIN = -10000;  // hundredths of a decibel

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;  // metres per world unit
    float flRolloffFactor;
    float flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64);

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;  // degrees
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;  // hundredths of a decibel, at most 0
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

inline constexpr IID IID_IDirectSound3DListener = {
    0x6b3c1e01, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x01}};
inline constexpr IID IID_IDirectSound3DBuffer = {
    0x6b3c1e02, 0x52a4, 0x4c1e, {0x9a, 0x31, 0x70, 0x0e, 0x2d, 0x41, 0x5c, 0x02}};

// The one listener of a performance. dwSize of the structures must be 64.
struct IDirectSound3DListener : IUnknown {
    virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                   float topZ, DWORD apply) = 0;

  protected:
    ~IDirectSound3DListener() = default;
};

// The 3D buffer of an audio path: every voice playing on the path follows its parameters.
struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;

  protected:
    ~IDirectSound3DBuffer() = default;
};
