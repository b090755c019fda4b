// The movie commands (window movies 70-72, Theora movies 73-76, the Flash
// host 22-24) from assembled scripts over the engine's layer set, with the
// recording window-movie and Flash platform calls and a TheoraLib.dll whose
// video half is our stand-in's own decoder, built natively.
#pragma once

#include <string>
#include <vector>

#include "tests/image/layer_commands/layer_script_fixture.h"

class MovieScripts : public LayerScripts {
protected:
    void SetUp() override;
    void TearDown() override;
    void InstallCommandHandlers() override;

    // Offers TheoraLib.dll to the engine, without the entries named.
    static void OfferTheoraLib(const std::vector<std::string>& missing = {});
    // An Ogg Theora movie of flat frames (colours 0xRRGGBB in turn) written
    // into the game folder.
    static void WriteMovie(const std::string& name, int width, int height, int frames,
                           const std::vector<uint32_t>& colours);
    // The colour the decoder gives for a coded colour, as a layer pixel.
    static uint32_t DecodedColour(uint32_t rgb);
    // Texts of the boxes shown so far, converted from Shift-JIS.
    static std::vector<std::string> BoxTexts();
    static uint32_t Pixel(const char* layer, int x, int y);
    // The main window 640 x 480, presented at 1280 x 960 from the offset.
    static void ShowMainWindowDoubled(int32_t offsetX, int32_t offsetY);
    // A layer of the given size whose every pixel is 0xAARRGGBB.
    void AddFilledLayer(const char* path, int64_t priority, int width, int height, uint32_t argb);
};
