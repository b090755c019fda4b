// TheoraLib.dll: Theora movies decoded for the engine. The engine hands the
// whole file through callbacks and receives B, G, R, A rows through its row
// callback; the movie's Vorbis track plays through waveOut from its load.
// Entry points the engine looks up but never calls answer 0.
#include <cstdint>

#include "sound/movies/theora_lib_abi.h"
#include "standins/theoralib/theora_audio.h"
#include "standins/theoralib/theora_video.h"

namespace {
TheoraVideo* Video(void* h) { return static_cast<TheoraVideo*>(h); }
TheoraAudio* Audio(void* h) { return static_cast<TheoraAudio*>(h); }
}  // namespace

extern "C" {

void* THEORALIB_CALL theoralib_m_create() { return CreateTheoraVideo(); }
void THEORALIB_CALL theoralib_m_free(void* video) { FreeTheoraVideo(Video(video)); }
int32_t THEORALIB_CALL theoralib_m_init(void*) { return 0; }
int32_t THEORALIB_CALL theoralib_m_load(void* video, void* image, TheoraReadFn read, TheoraSizeFn size, uint8_t*,
                                        TheoraRowFn row, TheoraResizeFn resize, void* ctx) {
    // The frame buffer's address is never kept: the resize callback moves it.
    return LoadTheoraVideo(Video(video), image, read, size, row, resize, ctx);
}
int32_t THEORALIB_CALL theoralib_m_exists(void* video) {
    return video != nullptr && Video(video)->loaded ? 1 : 0;
}
int32_t THEORALIB_CALL theoralib_m_decodeframe(void* video, int32_t frame) {
    return DecodeTheoraFrame(Video(video), frame);
}
int32_t THEORALIB_CALL theoralib_m_setvrevers(void* video, int32_t topDown) {
    if (video != nullptr) Video(video)->topDown = topDown;
    return 0;
}
int32_t THEORALIB_CALL theoralib_m_setdecodemode(void*, int32_t) { return 0; }
int32_t THEORALIB_CALL theoralib_m_nowframe(void* video) {
    return video != nullptr ? Video(video)->lastDelivered : -1;
}
int32_t THEORALIB_CALL theoralib_m_totalframe(void* video) {
    return video != nullptr && Video(video)->loaded ? static_cast<int32_t>(Video(video)->frames.size()) : 0;
}
int32_t THEORALIB_CALL theoralib_m_totaltime(void*) { return 0; }
int32_t THEORALIB_CALL theoralib_m_info(void*, void*) { return 0; }
int32_t THEORALIB_CALL theoralib_m_comment(void*, void*) { return 0; }

void* THEORALIB_CALL theoralib_w_create() { return CreateTheoraAudio(); }
void THEORALIB_CALL theoralib_w_free(void* audio) { FreeTheoraAudio(Audio(audio)); }
int32_t THEORALIB_CALL theoralib_w_init(void*) { return 0; }
int32_t THEORALIB_CALL theoralib_w_load(void* audio, void* image, TheoraReadFn read, TheoraSizeFn size) {
    return LoadTheoraAudio(Audio(audio), image, read, size);
}
int32_t THEORALIB_CALL theoralib_w_exists(void* audio) {
    return audio != nullptr && Audio(audio)->device != nullptr ? 1 : 0;
}
int32_t THEORALIB_CALL theoralib_w_decodesample(void*, int32_t) { return 0; }
int32_t THEORALIB_CALL theoralib_w_nowsample(void* audio) { return TheoraAudioPosition(Audio(audio)); }
int32_t THEORALIB_CALL theoralib_w_totalsample(void* audio) {
    const TheoraAudio* a = Audio(audio);
    return a != nullptr && a->channels > 0 ? static_cast<int32_t>(a->pcm.size() / static_cast<size_t>(a->channels)) : 0;
}
int32_t THEORALIB_CALL theoralib_w_totaltime(void*) { return 0; }
int32_t THEORALIB_CALL theoralib_w_info(void*, void*) { return 0; }
int32_t THEORALIB_CALL theoralib_w_comment(void*, void*) { return 0; }

}  // extern "C"
