// Movie state the frame reads: window movies and the Theora movie in a layer.
#pragma once

#include <cstdint>

struct ObjectNode;

extern uint8_t MovieUsesDirectShow;  // 1 DirectShow, 0 MCI for window movies
extern uint8_t MoviePlaying;         // a DirectShow movie plays
extern uint8_t MciMovieOpen;         // an MCI movie is open
extern uint8_t OgvPlaying;           // a Theora movie plays into a layer
extern ObjectNode* OgvLayer;         // the layer that receives its frames

// Shut-down: the DirectShow graph and an open MCI movie.
void ReleaseMovieDirectShow();
void CloseMciMovie();

// Steps a playing Theora movie at 30 frames per second of wall time.
void StepTheoraMovie();
