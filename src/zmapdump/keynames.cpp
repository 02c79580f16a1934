// SPDX-License-Identifier: MIT
#include "keynames.h"

#include <algorithm>
#include <iterator>

namespace zmapdump {

namespace {

struct KeyName {
    uint16_t code;
    std::string_view name;
};

// Made from linux/input-event-codes.h when the build is configured, in
// ascending order of code.
constexpr KeyName KeyNames[] = {
#include "keynames.inc"
};

} // namespace

std::string_view linuxKeyName(uint16_t keycode)
{
    const auto *at = std::lower_bound(std::begin(KeyNames), std::end(KeyNames), keycode,
                                      [](const KeyName &k, uint16_t code) { return k.code < code; });
    return at != std::end(KeyNames) && at->code == keycode ? at->name : std::string_view();
}

} // namespace zmapdump
