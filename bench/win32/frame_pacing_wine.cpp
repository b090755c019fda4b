// How evenly the frame pacer spaces frames on the real multimedia timer:
// runs the engine's own pacer at a frame rate (60 unless given as the first
// argument) with an optional amount of busy work per frame (milliseconds,
// second argument), an optional number of threads that keep processors busy
// meanwhile (third argument: a loaded machine) and the seconds measured per
// method (fourth argument, 10 unless given). The pacer's schedule stays the
// engine's; only the way it waits for the last moment changes between the
// rows: the engine's own wait (a sleep to the last half to one and a half
// milliseconds, then a poll of the counter that keeps the processor), the
// earlier sleep-then-yield, the poll yielding while well ahead, the poll
// from two to three milliseconds early, a high-resolution waitable timer
// where the system has one, and a poll of the whole frame without any sleep
// (the best this machine allows). Beside them, a reference pacer
// that keeps the same millisecond schedule but only sleeps (as the engine's
// did before it waited on the performance counter). The methods take turns,
// one second each, so that all see the same machine. Prints, for each, the
// intervals between frame starts measured with the performance counter
// against the 16 or 17 ms each frame was scheduled for, their standard
// deviation, how far each second strays from 1000 ms, and how long each
// frame spent polling after its sleep.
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
#include "platform/time_api.h"

namespace {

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

// Time spent after the sleep of the current method, summed per method.
double PollMs = 0;

// Sleeps up to the last half to one and a half milliseconds.
void SleepMostOf(uint64_t deadline) {
    const uint64_t t = platform::QueryPreciseTimeUs();
    if (deadline > t + 1500) Sleep(static_cast<DWORD>((deadline - t - 500) / 1000));
}

// The engine's wait before: the same sleep, then yields until the moment.
void SleepThenYield(uint64_t deadline) {
    SleepMostOf(deadline);
    const double from = NowMs();
    while (platform::QueryPreciseTimeUs() < deadline) Sleep(0);
    PollMs += NowMs() - from;
}

// A sleep that ends two to three milliseconds early, then the poll.
void LongPollThenSpin(uint64_t deadline) {
    const uint64_t t = platform::QueryPreciseTimeUs();
    if (deadline > t + 3000) Sleep(static_cast<DWORD>((deadline - t - 2000) / 1000));
    const double from = NowMs();
    while (platform::QueryPreciseTimeUs() < deadline) YieldProcessor();
    PollMs += NowMs() - from;
}

// The poll that yields while more than 0.3 ms ahead.
void SleepThenSpinYieldingAhead(uint64_t deadline) {
    SleepMostOf(deadline);
    const double from = NowMs();
    for (;;) {
        const uint64_t t = platform::QueryPreciseTimeUs();
        if (t >= deadline) break;
        if (deadline - t > 300) Sleep(0);
        else YieldProcessor();
    }
    PollMs += NowMs() - from;
}

// No sleep at all: the processor polls the whole frame. What no waiting
// method can better on this machine (a machine whose processors are
// sometimes taken away for milliseconds shows it here too).
void SpinOnly(uint64_t deadline) {
    const double from = NowMs();
    while (platform::QueryPreciseTimeUs() < deadline) YieldProcessor();
    PollMs += NowMs() - from;
}

HANDLE HighResolutionTimer = nullptr;

void TimerThenSpin(uint64_t deadline) {
    const uint64_t t = platform::QueryPreciseTimeUs();
    if (deadline > t + 700) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>((deadline - t - 500) * 10);  // relative, 100 ns units
        if (SetWaitableTimer(HighResolutionTimer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(HighResolutionTimer, INFINITE);
    }
    const double from = NowMs();
    while (platform::QueryPreciseTimeUs() < deadline) YieldProcessor();
    PollMs += NowMs() - from;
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

struct Method {
    const char* name;
    PreciseWaitMethod wait;  // nullptr: the sleep-only reference
    std::vector<double> errors;   // interval - scheduled, ms
    std::vector<double> seconds;  // |one second of frames - 1000|, ms
    double pollMs = 0;
    int skips = 0;
};

void Print(Method& m) {
    std::vector<double> e;
    double sum = 0;
    for (double v : m.errors) sum += v;
    const double mean = sum / static_cast<double>(m.errors.size());
    double squares = 0;
    double deviation = 0;
    int overOne = 0;
    for (double v : m.errors) {
        e.push_back(std::fabs(v));
        squares += v * v;
        deviation += (v - mean) * (v - mean);
        if (std::fabs(v) > 1.0) ++overOne;
    }
    std::sort(e.begin(), e.end());
    auto at = [&](double q) { return e[static_cast<size_t>(q * static_cast<double>(e.size() - 1))]; };
    const double worstSecond = *std::max_element(m.seconds.begin(), m.seconds.end());
    const double n = static_cast<double>(e.size());
    std::printf("  %-16s | %6.3f | %6.3f | %6.3f | %6.3f | %6.3f | %6.3f | %6.3f | %5d | ", m.name,
                std::sqrt(squares / n), std::sqrt(deviation / n), at(0.5), at(0.95), at(0.99), e.back(), worstSecond,
                overOne);
    if (m.wait == WaitUntilPreciseUs) std::printf("     - | %6d\n", m.skips);
    else std::printf("%6.3f | %6d\n", m.pollMs / n, m.skips);
}

}  // namespace

int main(int argc, char** argv) {
    const int rate = argc > 1 ? std::atoi(argv[1]) : 60;
    const double workMs = argc > 2 ? std::atof(argv[2]) : 0.0;
    const int busyThreads = argc > 3 ? std::atoi(argv[3]) : 0;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 10;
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

    // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION: where the system refuses the
    // flag, that row stays out.
    HighResolutionTimer = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002, TIMER_ALL_ACCESS);
    std::vector<Method> methods = {
        {"engine", WaitUntilPreciseUs, {}, {}, 0, 0},
        {"sleep+yield", SleepThenYield, {}, {}, 0, 0},
        {"sleep+spin/yield", SleepThenSpinYieldingAhead, {}, {}, 0, 0},
        {"sleep+spin 2-3ms", LongPollThenSpin, {}, {}, 0, 0},
    };
    if (HighResolutionTimer != nullptr) methods.push_back({"hr timer+spin", TimerThenSpin, {}, {}, 0, 0});
    methods.push_back({"spin only", SpinOnly, {}, {}, 0, 0});
    methods.push_back({"sleep only", nullptr, {}, {}, 0, 0});

    SleepOnlyPacer sleepOnly;
    for (int turn = 0; turn < seconds; ++turn) {
        for (Method& m : methods) {
            const bool engine = m.wait != nullptr;
            // Each turn starts its schedule afresh, then measures one second.
            if (engine) {
                FramePacerWait = m.wait;
                ResetFrameClock();
                WaitForNextFrame();
            } else {
                sleepOnly.Mark = timeGetTime();
                sleepOnly.Wait(rate);
            }
            PollMs = 0;
            double last = NowMs();
            const double first = last;
            uint32_t lastMark = engine ? FrameClockMark : sleepOnly.Mark;
            for (int i = 0; i < rate; ++i) {
                if (workMs > 0) BusyWork(workMs);
                uint32_t mark = 0;
                if (engine) {
                    m.skips += WaitForNextFrame();
                    mark = FrameClockMark;
                } else {
                    mark = sleepOnly.Wait(rate);
                }
                const double now = NowMs();
                m.errors.push_back(now - last - static_cast<double>(mark - lastMark));
                last = now;
                lastMark = mark;
            }
            m.pollMs += PollMs;
            m.seconds.push_back(std::fabs(last - first - 1000.0));
        }
    }
    FramePacerWait = WaitUntilPreciseUs;
    timeEndPeriod(caps.wPeriodMin);
    stop = true;
    for (std::thread& t : busy) t.join();

    std::printf("frame pacing: %d s of %d fps per method, %.1f ms work per frame, %d busy threads, timer period %u ms, "
                "high-resolution waitable timer %s\n",
                seconds, rate, workMs, busyThreads, caps.wPeriodMin, HighResolutionTimer ? "yes" : "no");
    std::printf("  interval off its 16/17 ms schedule (ms), the worst second off 1000 ms, intervals over 1 ms off,\n"
                "  and ms per frame spent polling after the sleep\n");
    std::printf("  method           |    rms |  stdev | median |    95%% |    99%% |  worst | w. sec | >1 ms |   poll |  skips\n");
    for (Method& m : methods) Print(m);
    if (HighResolutionTimer != nullptr) CloseHandle(HighResolutionTimer);
    return 0;
}
