// Window movies: one video file at a time plays in a child window over the
// main window's picture, through a DirectShow filter graph or, by the user
// setting, the MCI "MPEGVideo" device. While one plays the frames are not
// drawn unless a script forces it.
#pragma once

#include <cstdint>
#include <string>

struct MovieRectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

extern MovieRectangle MovieRect;   // logical screen pixels
extern std::string MoviePath;      // as the script gave it, once it opened
extern int32_t MovieVolume;        // 0..256
extern uint8_t MoviePlaying;       // started and neither stopped nor ended
extern uint8_t MciMovieOpen;       // the last MCI open succeeded
// The MCI device's own window when the driver tells it, else 0: the window
// procedure moves this window, never a guess.
extern uintptr_t MciMovieWindow;
extern uint8_t MovieUsesDirectShow;  // user setting: 1 DirectShow, otherwise MCI

inline constexpr uint8_t kCommandMovie = 70;
inline constexpr uint8_t kCommandMovieStop = 71;
inline constexpr uint8_t kCommandMovieQuery = 72;
inline constexpr uint32_t kErrorMovieNoPath = 101510;
inline constexpr uint32_t kErrorMoviePlayFailed = 101520;

int32_t RunMovieCommand();
int32_t RunMovieStopCommand();
int32_t RunMovieQueryCommand();

// DirectShow. PlayMovieDirectShow: 0, -1 empty path, -2 any other failure
// (the half-built graph is released first).
int32_t PlayMovieDirectShow(uintptr_t window, const char* path, int32_t x, int32_t y, int32_t w, int32_t h,
                            int32_t volume);
void ReleaseMovieDirectShow();
void StopMovieDirectShow();
int32_t SetMovieWindowRect(int32_t x, int32_t y, int32_t w, int32_t h);
void SetMovieVolume(int32_t volume);
// 1 when the movie ended (complete, user or error abort) and was released.
int32_t PumpMovieEvents();

// MCI. PlayMciMovie: 1 opened and playing, 0 failed (nothing stays open).
int32_t PlayMciMovie(uintptr_t window, const char* path, int32_t x, int32_t y, int32_t w, int32_t h);
void CloseMciMovie();
void StopMciMovie();
void SetMciMovieVolume(int32_t volume);
void SetMciMovieRect(int32_t x, int32_t y, int32_t w, int32_t h);

void SetMoviePath(const char* path);

// The rectangle starts as the whole logical screen, whose size is known only
// once start-up has made the main window: the movie commands take it when
// they first use the rectangle.
void TakeDefaultMovieRect();

// Where an MCI movie of the rectangle goes in the main window: the picture's
// offset plus the position, the size scaled to the picture; in cover mode
// the picture is refitted into the window and centred.
MovieRectangle MciMoviePlacement(const MovieRectangle& r);

// Volume 0..256 as DirectSound hundredths of a decibel (-10000..0) and as
// the MCI audio volume (0..1000).
int32_t MovieVolumeToDirectShow(int32_t volume);
int32_t MovieVolumeToMci(int32_t volume);

// The MPEG test of commands 72 and 75: the file under WorkFolder (name
// lower-cased, '/' to '\'): 0 missing, 1 MPEG-1, 2 MPEG-2, 255 anything else
// (a file shorter than five bytes included).
int32_t ProbeMpegFile(const char* name);
int32_t ClassifyMpegHead(const uint8_t* head, size_t length);

// A script's file name as the movie commands use it: ASCII lowered, '/'
// turned into '\', Shift-JIS pairs left alone.
void NormaliseMovieFileName(char* text);
// Whether the file opens for reading ("rb").
bool MovieFileOpens(const char* path);

// Back to the state of a fresh process (tests).
void ResetWindowMovieState();
