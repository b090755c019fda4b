// The E-mote players: 128 slots, each with its image and the milliseconds
// accumulated since it was last advanced, the E-mote device, and the calls
// into the E-mote library (VTEmote.dll) that draw and drive a character.
#pragma once

#include <cstddef>
#include <cstdint>

struct LayerImage;

inline constexpr int kEmotePlayerSlotCount = 128;

struct EmotePlayerSlot {
    void* Image;          // none: the slot is free
    float AccumulatedMs;
};

extern EmotePlayerSlot EmotePlayerSlots[kEmotePlayerSlotCount];

// Some registered player is still animating (or in a transition): the
// Direct3D layers must be redrawn.
bool IsAnyEmoteBusy();
// Advances the image's player by ms milliseconds (the library counts frames
// of 1/60 second).
void AdvanceEmotePlayer(LayerImage* image, float ms);
// Every registered player is deleted, then the E-mote device.
void ReleaseEmotePlayers();

// The image's player goes: every slot naming the image is cleared, and the
// image returns to texture kind 0. Nothing happens without a player.
void ReleaseEmotePlayer(LayerImage* image);
// Makes the image's player from E-mote data and registers it in the lowest
// free slot: 0 created, 1 failed after its own box (no player is left in
// the image when no slot was free).
int32_t CreateEmotePlayer(LayerImage* image, const uint8_t* data, uint32_t size);

// The E-mote device object made on the Direct3D device, or none.
extern void* EmoteDevice;
// Releases the players, then makes the E-mote device on the Direct3D device
// (the argument block's first member is pointer-sized: the device). 0 when
// the E-mote device exists afterwards, else 1.
int32_t InitEmoteDevice(uintptr_t direct3dDevice);
// The world, view and projection transforms the library draws with: the
// picture turned by angle degrees, seen from (x0, y0) on a surface of
// width x height. Nothing without a Direct3D device.
void SetEmoteTransforms(int32_t width, int32_t height, float x0, float y0, float angle);
// The neutral transforms, when the E-mote library is present.
void ResetEmoteTransforms();
// Placement, scale and rotation (radians) of the image's player, passed on
// even when the image has none.
void EmoteSetPosition(LayerImage* image, float x, float y);
void EmoteSetScale(LayerImage* image, float scale);
void EmoteSetRotation(LayerImage* image, float radians);
// The player draws into the current render target.
void DrawEmotePlayer(LayerImage* image);

// The sub-operations of the E-mote command. A text goes to the library as
// UTF-8; the motion and the text calls pass the player even when there is
// none, the others do nothing without one.
void EmotePlayMotion(LayerImage* image, const char* text);
void EmoteSendTextOrdinal247(LayerImage* image, const char* text);
void EmoteCallOrdinal253(LayerImage* image);
void EmoteSetFloatOrdinal214(LayerImage* image, float value);
void EmoteSetFloatOrdinal216(LayerImage* image, float value);
void EmoteSetFloatOrdinal218(LayerImage* image, float value);
void EmoteCallOrdinal235(LayerImage* image, float a, float b, float c, float d, float e);
void EmoteCallOrdinal236(LayerImage* image);
// Ordinal 233: a variable of the player's by name (passed as stored), its
// value and the time in frames it takes to reach it.
void EmoteSetVariable(LayerImage* image, const char* name, float value, float frames);

// n bytes of Shift-JIS text as a new zero-terminated UTF-8 text, which the
// caller frees with std::free; none when no memory is left.
char* ConvertCp932ToUtf8(const char* text, size_t n);
