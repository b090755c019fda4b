// Measures what a hand-over to the drawing workers costs on this system and
// what the workers gain on a full-screen blend, with the sleeping side
// waiting on its event and (where the system has it) on the hand-over word,
// side by side. Prints a table; asserts nothing.
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "core/startup/platform_probes.h"
#include "image/blend_kernels.h"
#include "image/layer_image.h"
#include "image/worker_pool.h"
#include "platform/thread_api.h"
#include "tests/image/random_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

using Picture = RandomPicture;

// Normal at full opacity is the lightest kernel; soft light at a partial
// opacity one of the heaviest.
uint8_t Mode = 0;
int16_t Opacity = 256;

double BlendMicroseconds(int32_t w, int32_t h, int repeats) {
    Picture target(w, h, 1);
    Picture source(w, h, 2);
    source.image.BlendMode = Mode;
    source.image.Opacity = Opacity;
    WorkerJob job{};
    job.Kind = kJobBlendAlpha;
    job.Blend = BlendJobParameters{0, 0, w, 0, 0, 0, 0, &target.image, &source.image, nullptr, nullptr};
    PostRowJob(job, 0, h, w);  // warm
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < repeats; ++i) PostRowJob(job, 0, h, w);
    return MicrosecondsSince(start) / repeats;
}

}  // namespace

int main() {
    BuildBlendTables();
    WorkerMinPixels = 0;
    const bool words = platform::WordWaitAvailable();
    std::printf("waits on a word in memory: %s\n", words ? "available" : "not available");
    for (int heavy = 0; heavy < 2; ++heavy) {
        Mode = heavy ? 15 : 0;
        Opacity = heavy ? 200 : 256;
        WorkerMinPixels = 0;
        std::printf("blend mode %d, opacity %d, layer alpha used\n", Mode, Opacity);
        std::printf("workers | sleeps on | empty post (us) | after 5 ms idle (us) | 1920x1080 blend (ms) | "
                    "256x256 blend (us) | 64x64 blend (us)\n");
        for (int8_t n = 1; n <= 4; ++n) {
            for (int method = 0; method < (words ? 2 : 1); ++method) {
                WorkerWordWaitsAllowed = method == 1;
                WorkerCount = n;
                if (StartWorkerPool() != 0) return 1;
                constexpr int kPosts = 2000;
                for (int32_t i = 0; i < n; ++i) WorkerJobs[i].Kind = 0;
                PostWorkerJobs(n);
                const Clock::time_point start = Clock::now();
                for (int i = 0; i < kPosts; ++i) PostWorkerJobs(n);
                const double post = MicrosecondsSince(start) / kPosts;
                // A post to workers that have waited long enough to sleep, as
                // the first post of a frame finds them.
                constexpr int kIdlePosts = 50;
                double idle = 0;
                for (int i = 0; i < kIdlePosts; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    const Clock::time_point at = Clock::now();
                    PostWorkerJobs(n);
                    idle += MicrosecondsSince(at);
                }
                idle /= kIdlePosts;
                const double full = BlendMicroseconds(1920, 1080, 20) / 1000.0;
                const double mid = BlendMicroseconds(256, 256, 500);
                const double small = BlendMicroseconds(64, 64, 2000);
                std::printf("%7d | %9s | %15.1f | %20.1f | %20.2f | %18.1f | %16.1f\n", n, method ? "word" : "event",
                            post, idle, full, mid, small);
                StopWorkerPool();
            }
        }
        // The same with the default threshold, which keeps small work on fewer workers.
        WorkerMinPixels = kDefaultWorkerMinPixels;
        WorkerWordWaitsAllowed = true;
        WorkerCount = 4;
        if (StartWorkerPool() != 0) return 1;
        std::printf("4 at the default threshold | %20.2f | %18.1f | %16.1f\n", BlendMicroseconds(1920, 1080, 20) / 1000.0,
                    BlendMicroseconds(256, 256, 500), BlendMicroseconds(64, 64, 2000));
        StopWorkerPool();
    }
    return 0;
}
