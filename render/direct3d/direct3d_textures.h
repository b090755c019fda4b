// Texture tiles of texture-backed layers, drawn by the Direct3D pass: the
// grid of power-of-two tiles cut from an image, their upload, the paste of
// another image into an existing grid, and release and reload around a
// device rebuild.
#pragma once

#include <cstdint>

struct LayerImage;
struct ObjectNode;

inline constexpr int kMaxTileSides = 31;

struct TileGrid {
    int32_t Columns = 0;
    int32_t Rows = 0;
    uint32_t Widths[32] = {};
    uint32_t Heights[32] = {};
};

enum class TileGridResult { Ok, TooManyColumns, TooManyRows, TooManyTiles };

// The grid for a width x height image: tiles of powers of two from 16 to
// 8192, lowered to the device's maximum, the settings' tile limits and the
// given limits (each only when above 0); a first column of 512 when the
// width is below 512. restHeight receives the height left when the rows
// overflow. At most 31 columns, 31 rows and 256 tiles.
TileGridResult ComputeTileGrid(int32_t width, int32_t height, uint32_t tileWidthLimit, uint32_t tileHeightLimit,
                               TileGrid* grid, int32_t* restHeight);

// (Re)creates the image's tiles from its own pixels. 0, or -1 on failure.
// Without a device only the bookkeeping an upload ends with is done (texture
// parameters 1 and 2 become half the width and height, the carried byte 0,
// the tile limits stored).
int32_t UploadImageTextures(LayerImage* image, uint8_t carried, uint32_t tileWidthLimit, uint32_t tileHeightLimit);
// Writes the source layer's pixels into the target layer's existing tiles
// (as much of the source as fits; the rest of each tile transparent black).
// 0, or -1: no source pixels, a target without tiles, or a failed tile.
int32_t PasteSpriteToTexture(ObjectNode* source, ObjectNode* target);
// Releases and clears all 256 texture slots of the image.
void ReleaseImageTextures(LayerImage* image);
// Mode 1 releases, mode 2 re-creates the tiles of every texture-backed image
// below the group. 0, or -1 when a re-creation fails.
int32_t ReloadTreeTextures(ObjectNode* group, int32_t mode);
