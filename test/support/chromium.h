// SPDX-License-Identifier: MIT
#pragma once
// Looking at a page as a person does: Debian's chromium, headless, draws it
// into a PNG (read with libpng) or prints the document after its script ran.

#include <string>
#include <vector>

#include <png.h>

#include "support/run.h"

namespace testsupport {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *at(unsigned x, unsigned y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

inline bool readPng(const std::string &path, Image &image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
}

// The chromium of the system, where there is one.
inline std::string chromium()
{
    const RunResult r = runProgram("/bin/sh", {"-c", "command -v chromium"});
    std::string path = r.out;
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    return r.status == 0 ? path : "";
}

// Runs `browser` headless on `url` with `extra` arguments (--screenshot=,
// --dump-dom, --window-size=), in a profile of its own under `dir`, with
// nothing fetched from outside and at most five minutes.
inline RunResult runChromium(const std::string &browser, const std::string &dir, const std::string &profile,
                             const std::vector<std::string> &extra, const std::string &url)
{
    std::vector<std::string> args = {"-c", "exec timeout 300 \"$@\"", "sh", browser, "--headless", "--no-sandbox",
                                     "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--hide-scrollbars", "--force-device-scale-factor=1",
                                     "--user-data-dir=" + dir + "/" + profile};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(url);
    return runProgram("/bin/sh", args, dir);
}

} // namespace testsupport
