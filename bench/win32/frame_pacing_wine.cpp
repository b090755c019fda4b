// How evenly the frame pacer spaces frames on the real multimedia timer:
// runs the engine's own pacer for 600 frames at a frame rate (60 unless
// given as the first argument) with an optional amount of busy work per frame
// (milliseconds, second argument) and an optional number of threads that keep
// processors busy meanwhile (third argument: a loaded machine), and prints
// the distribution of the intervals between frame starts measured with the
// performance counter, against the 16 or 17 ms each frame was scheduled for.
// Recorded by hand, never asserted: the numbers depend on the machine.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/frame_pacer.h"

namespace {

constexpr int kFrames = 600;

double NowMs(LARGE_INTEGER frequency) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

void BusyWork(double ms, LARGE_INTEGER frequency) {
    const double until = NowMs(frequency) + ms;
    while (NowMs(frequency) < until) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rate = argc > 1 ? std::atoi(argv[1]) : 60;
    const double workMs = argc > 2 ? std::atof(argv[2]) : 0.0;
    const int busyThreads = argc > 3 ? std::atoi(argv[3]) : 0;
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < busyThreads; ++i)
        busy.emplace_back([&stop] {
            volatile uint64_t spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    TIMECAPS caps = {};
    timeGetDevCaps(&caps, sizeof caps);
    timeBeginPeriod(caps.wPeriodMin);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    SetFrameRate(rate);
    ResetFrameClock();
    WaitForNextFrame();  // the schedule starts here

    std::vector<double> starts;
    std::vector<uint32_t> marks;
    starts.reserve(kFrames + 1);
    int skips = 0;
    starts.push_back(NowMs(frequency));
    marks.push_back(FrameClockMark);
    for (int i = 0; i < kFrames; ++i) {
        if (workMs > 0) BusyWork(workMs, frequency);
        skips += WaitForNextFrame();
        starts.push_back(NowMs(frequency));
        marks.push_back(FrameClockMark);
    }
    timeEndPeriod(caps.wPeriodMin);
    stop = true;
    for (std::thread& t : busy) t.join();

    std::vector<double> intervals;
    for (size_t i = 1; i < starts.size(); ++i) intervals.push_back(starts[i] - starts[i - 1]);
    double sum = 0;
    for (double v : intervals) sum += v;
    const double mean = sum / static_cast<double>(intervals.size());
    double squares = 0;
    for (double v : intervals) squares += (v - mean) * (v - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(intervals.size()));
    const auto [shortest, longest] = std::minmax_element(intervals.begin(), intervals.end());
    const double ideal = 1000.0 / rate;
    double worstError = 0;
    for (double v : intervals) worstError = std::max(worstError, std::fabs(v - ideal));
    // Against each frame's own schedule (the marks advance by 16 or 17 ms).
    double worstScheduled = 0;
    for (size_t i = 1; i < starts.size(); ++i)
        worstScheduled = std::max(worstScheduled, std::fabs(starts[i] - starts[i - 1] - double(marks[i] - marks[i - 1])));
    // Drift: each run of `rate` frames should last one second.
    double worstSecond = 0;
    for (size_t i = 0; i + rate < starts.size(); i += rate)
        worstSecond = std::max(worstSecond, std::fabs(starts[i + rate] - starts[i] - 1000.0));

    std::printf("frame pacing: %d frames at %d fps, %.1f ms work per frame, %d busy threads, timer period %u ms\n",
                kFrames, rate, workMs, busyThreads, caps.wPeriodMin);
    std::printf("  ideal interval  %.3f ms\n", ideal);
    std::printf("  mean interval   %.3f ms\n", mean);
    std::printf("  std deviation   %.3f ms\n", deviation);
    std::printf("  shortest        %.3f ms\n", *shortest);
    std::printf("  longest         %.3f ms\n", *longest);
    std::printf("  worst |error|   %.3f ms (from the mean)\n", worstError);
    std::printf("  worst vs sched  %.3f ms (from its 16 or 17 ms)\n", worstScheduled);
    std::printf("  total           %.3f ms (ideal %.3f)\n", starts.back() - starts.front(), kFrames * ideal);
    std::printf("  worst second    %.3f ms off 1000\n", worstSecond);
    std::printf("  skip decisions  %d\n", skips);
    return 0;
}
