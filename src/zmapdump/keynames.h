// SPDX-License-Identifier: MIT
#pragma once
// The names of Linux input key codes, as the kernel's header spells them.

#include <cstdint>
#include <string_view>

namespace zmapdump {

// "Q" for KEY_Q (16), "102ND" for KEY_102ND, "BTN_LEFT" for BTN_LEFT; empty
// for a code that the header does not name.
std::string_view linuxKeyName(uint16_t keycode);

} // namespace zmapdump
