#include "sound/movies.h"

uint8_t MovieUsesDirectShow = 1;
uint8_t MoviePlaying = 0;
uint8_t MciMovieOpen = 0;
uint8_t OgvPlaying = 0;
ObjectNode* OgvLayer = nullptr;

void StepTheoraMovie() {
    // No movie can be started yet, so none is ever playing here.
}

// No window movie can be opened yet, so there is nothing to release.
void ReleaseMovieDirectShow() {}

void CloseMciMovie() {}
