// Theora movies into a layer: TheoraLib.dll, loaded by name when a movie
// starts and unloaded when it ends, decodes the whole movie file (handed to
// it through callbacks) into a frame buffer of ours, which the frame step
// copies into the target layer on a 30-frames-per-second clock measured
// from the movie's start. Only one movie exists at a time; everything runs
// on the frame thread.
#pragma once

#include <cstdint>

#include "platform/library_api.h"
#include "sound/movies/theora_lib_abi.h"

struct ObjectNode;

struct OgvPlayerState {
    void* video = nullptr;
    void* audio = nullptr;
    uint8_t* frameBuffer = nullptr;  // width × 4 × height: B, G, R, A rows top-down
    uint8_t* fileImage = nullptr;
    uint32_t fileSize = 0;
    uint8_t** rowTable = nullptr;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
};

struct TheoraLibTableState {
    platform::LibraryHandle module = 0;
    platform::LibraryEntry entries[kTheoraLibEntryCount] = {};
};

extern OgvPlayerState OgvPlayer;
extern TheoraLibTableState TheoraLibTable;
extern int32_t OgvFrame;        // movie frame to show in this engine frame
extern int32_t OgvTotalFrames;
extern uint32_t OgvStartTime;   // system ms at the start
extern uint32_t OgvElapsed;     // ms since the start
extern ObjectNode* OgvLayer;    // the layer that receives the frames
extern uint8_t OgvPlaying;

inline constexpr const char kTheoraLibName[] = "TheoraLib.dll";
// Pictures larger than the engine's own limit are refused like a failed
// allocation: w × 4 × h would not fit 32 bits for the sizes Theora allows.
inline constexpr int32_t kOgvMaxSide = 8192;

// 1 loaded with every entry the engine calls, 0 missing (nothing stays loaded).
int32_t LoadTheoraLibrary();
void UnloadTheoraLibrary();
// 0, or -1 after the failure box (the movie then has no frame buffer).
int32_t AllocOgvFrameBuffer(int32_t width, int32_t height);
// 0 ready to play; -1 after the DLL box or a loader failure; -2 after a
// fatal report.
int32_t OpenOgvMovie(const char* name);
void DecodeMovieFrameToLayer(ObjectNode* layer);
// Frees the decoders, the buffers and the file image and unloads the
// library; harmless when nothing is open.
void CloseTheoraMovie();
// The frame step: called at the start of every frame.
void StepTheoraMovie();
// Command 75 id 1: the sound's sample position, 0 without a movie.
int32_t OgvNowSample();

// The callbacks handed to the library.
int32_t THEORALIB_CALL OgvReadCallback(void* data, void* destination, int32_t position, int32_t length);
int32_t THEORALIB_CALL OgvSizeCallback(void* data);
uint8_t* THEORALIB_CALL OgvRowCallback(void* context, int32_t y);
void THEORALIB_CALL OgvResizeCallback(void* context, int32_t width, int32_t height);

// Commands 73 (play into a layer), 74 (stop), 75 (query), 76 (reserved).
inline constexpr uint8_t kCommandOgvPlay = 73;
inline constexpr uint8_t kCommandOgvStop = 74;
inline constexpr uint8_t kCommandOgvQuery = 75;
inline constexpr uint8_t kCommandReserved76 = 76;
int32_t RunOgvPlayCommand();
int32_t RunOgvStopCommand();
int32_t RunOgvQueryCommand();
int32_t RunReservedCommand76();

// Back to the state of a fresh process (tests).
void ResetTheoraMovieState();
