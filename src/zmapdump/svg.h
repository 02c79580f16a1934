// SPDX-License-Identifier: MIT
#pragma once
// --svg: the keyboard as a picture, a self-contained SVG document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboardmap.h"

namespace zmapdump {

// The keyboards that can be drawn: the 105-key ISO one (an extra key left of
// Z, a tall Enter) and the 104-key ANSI one.
enum class Geometry { Iso, Ansi };
std::optional<Geometry> parseGeometry(std::string_view name);

// A key on the drawing, in key widths from the top left corner. A key of
// two rows whose lower row starts further right (the ISO Enter) has that
// start in `lower_x`; for any other key it is `x`.
struct KeyPlace {
    uint16_t keycode;
    double x, y, width, height;
    double lower_x;
};
// The keys of a keyboard, each once (the ISO Enter by its upper part).
std::vector<KeyPlace> keyboardKeys(Geometry geometry);

// The picture of `keymap` on `geometry`: every key with the characters of
// its plain, Shift, AltGr and Shift+AltGr records in its four corners,
// dead keys and the Compose key marked, keys without characters named,
// keys without any record grey, and a title naming `file_name` (any
// bytes; what is no valid text is shown escaped) and the counts. Keys are
// named as keycaps name them (Home, not the console's Find), every key on
// the drawing, and a corner that repeats another of the key is left empty.
// With `layout_title`, the title is that text, and the file and counts
// lead the line below it.
std::string keyboardSvg(std::string_view file_name, const std::vector<ZKeyboardMap::Mapping> &keymap,
                        uint32_t compose_count, Geometry geometry,
                        std::string_view layout_title = {});

// The size of the picture in pixels, whatever the map holds.
struct PictureSize {
    unsigned width, height;
};
PictureSize pictureSize(Geometry geometry);

// Bytes as XML character data: markup characters as references, and bytes
// that are no valid UTF-8 or no XML character as \xNN.
std::string xmlText(std::string_view bytes);

} // namespace zmapdump
