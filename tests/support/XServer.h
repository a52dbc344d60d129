#pragma once
// An X server of our own (Xvfb, 800 x 1300 at 24 bits) on the first free
// display, for the life of the object: for the window tests and benchmarks.

#include "tools/process/ChildProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct XServer {
    std::unique_ptr<ChildProcess> process;
    std::string display;  // ":N"
    std::string why;  // when it could not start

    // Options go to Xvfb (e.g. "-extension", "MIT-SHM" for a server
    // without shared memory).
    explicit XServer(const std::vector<std::string>& options = {});

    // The viewable top-level window of this title, or 0.
    unsigned long findWindow(const std::string& title) const;

    // What the server shows in the top-left area of a window: one
    // 0x00RRGGBB word per pixel, row by row; empty when it cannot be read.
    struct Image {
        int width { 0 };
        int height { 0 };
        std::vector<std::uint32_t> pixels;
        std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    };
    Image windowImage(unsigned long window, int width, int height) const;
};

}  // namespace testsupport
