// How evenly the frame pacer spaces frames on the real multimedia timer:
// runs the engine's own pacer at a frame rate (60 unless given as the first
// argument) with an optional amount of busy work per frame (milliseconds,
// second argument) and an optional number of threads that keep processors
// busy meanwhile (third argument: a loaded machine). Beside it, in the same
// run, a reference pacer that keeps the same millisecond schedule but only
// sleeps (as the engine's did before it waited on the performance counter):
// the two take turns, one second each, for ten seconds each, so that both
// see the same machine. Prints, for each, the intervals between frame starts
// measured with the performance counter against the 16 or 17 ms each frame
// was scheduled for, and how far each second strays from 1000 ms.
// Recorded by hand, never asserted: the numbers depend on the machine.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/frame_pacer.h"

namespace {

constexpr int kSeconds = 10;

LARGE_INTEGER Frequency;

double NowMs() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(Frequency.QuadPart);
}

void BusyWork(double ms) {
    const double until = NowMs() + ms;
    while (NowMs() < until) {
    }
}

// The same schedule as the engine's (milliseconds with a carried fraction,
// restarting after 250 ms late), waiting with Sleep alone.
struct SleepOnlyPacer {
    uint32_t Mark = 0;
    uint16_t Fraction = 0;
    uint32_t Wait(int rate) {
        const uint32_t period = 65536000u / static_cast<uint32_t>(rate);
        const uint32_t now = timeGetTime();
        const uint32_t sum = uint32_t{Fraction} + period;
        const uint32_t ms = sum >> 16;
        Fraction = static_cast<uint16_t>(sum & 0xFFFF);
        const uint32_t elapsed = now - Mark;
        if (elapsed < ms) {
            Sleep(ms - elapsed);
            Mark += ms;
        } else {
            uint32_t lateness = elapsed - ms;
            if (lateness >= 250) lateness = 0;
            Mark = now - lateness;
        }
        return Mark;
    }
};

struct Series {
    std::vector<double> errors;    // |interval - scheduled|, ms
    std::vector<double> seconds;   // |one second of frames - 1000|, ms
};

void Print(const char* name, Series& s) {
    std::vector<double>& e = s.errors;
    std::sort(e.begin(), e.end());
    double squares = 0;
    for (double v : e) squares += v * v;
    auto at = [&](double q) { return e[static_cast<size_t>(q * static_cast<double>(e.size() - 1))]; };
    const double worstSecond = *std::max_element(s.seconds.begin(), s.seconds.end());
    std::printf("  %-11s | %8.3f | %8.3f | %8.3f | %8.3f | %8.3f | %8.3f\n", name, std::sqrt(squares / e.size()), at(0.5),
                at(0.95), at(0.99), e.back(), worstSecond);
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
    QueryPerformanceFrequency(&Frequency);
    SetFrameRate(rate);

    Series engine, reference;
    SleepOnlyPacer sleepOnly;
    int skips = 0;
    for (int turn = 0; turn < 2 * kSeconds; ++turn) {
        const bool useEngine = turn % 2 == 0;
        Series& series = useEngine ? engine : reference;
        // Each turn starts its schedule afresh, then measures one second.
        if (useEngine) {
            ResetFrameClock();
            WaitForNextFrame();
        } else {
            sleepOnly.Mark = timeGetTime();
            sleepOnly.Wait(rate);
        }
        double last = NowMs();
        const double first = last;
        uint32_t lastMark = useEngine ? FrameClockMark : sleepOnly.Mark;
        for (int i = 0; i < rate; ++i) {
            if (workMs > 0) BusyWork(workMs);
            uint32_t mark = 0;
            if (useEngine) {
                skips += WaitForNextFrame();
                mark = FrameClockMark;
            } else {
                mark = sleepOnly.Wait(rate);
            }
            const double now = NowMs();
            series.errors.push_back(std::fabs(now - last - static_cast<double>(mark - lastMark)));
            last = now;
            lastMark = mark;
        }
        series.seconds.push_back(std::fabs(last - first - 1000.0));
    }
    timeEndPeriod(caps.wPeriodMin);
    stop = true;
    for (std::thread& t : busy) t.join();

    std::printf("frame pacing: %d s of %d fps per pacer, %.1f ms work per frame, %d busy threads, timer period %u ms\n",
                kSeconds, rate, workMs, busyThreads, caps.wPeriodMin);
    std::printf("  interval off its 16/17 ms schedule (ms), and the worst second off 1000 ms\n");
    std::printf("  pacer       |      rms |   median |      95%% |      99%% |    worst | worst sec\n");
    Print("engine", engine);
    Print("sleep only", reference);
    std::printf("  engine skip decisions %d\n", skips);
    return 0;
}
