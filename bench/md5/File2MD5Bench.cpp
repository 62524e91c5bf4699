// Times MD5Helper::File2MD5 of one file: the best of a few runs, in seconds, then the MD5 text.
//
//   bench_md5 <file> [runs]   ->   "<seconds> <MD5>"
#include "base/MD5Helper.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = 1e9;
    std::string md5;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        md5 = MD5Helper::File2MD5(argv[1]);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%.6f %s\n", best, md5.c_str());
    return 0;
}
