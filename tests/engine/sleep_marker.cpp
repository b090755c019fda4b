// A helper program for the file command's "run and wait": it sleeps the
// given milliseconds, then writes "ok" into the given file, so a game that
// finds the file right after the command knows the command waited.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[1])));
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) return 1;
    std::fputs("ok", file);
    std::fclose(file);
    return 0;
}
