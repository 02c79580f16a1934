// SPDX-License-Identifier: MIT
#pragma once
// Owning handles for the reference-counted objects of libxkbcommon, so that
// every one of them is released on every path.

#include <memory>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace xkb2zmap {

struct XkbUnref {
    void operator()(xkb_context *p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap *p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state *p) const { xkb_state_unref(p); }
    void operator()(xkb_compose_table *p) const { xkb_compose_table_unref(p); }
    void operator()(xkb_compose_state *p) const { xkb_compose_state_unref(p); }
};

using ContextPtr = std::unique_ptr<xkb_context, XkbUnref>;
using KeymapPtr = std::unique_ptr<xkb_keymap, XkbUnref>;
using StatePtr = std::unique_ptr<xkb_state, XkbUnref>;
using ComposeTablePtr = std::unique_ptr<xkb_compose_table, XkbUnref>;
using ComposeStatePtr = std::unique_ptr<xkb_compose_state, XkbUnref>;

} // namespace xkb2zmap
