// SPDX-License-Identifier: MIT
#pragma once
// A model as two plain tables, and what the writers make of it in memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboardmap.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"

namespace testsupport {

struct Model {
    std::vector<ZKeyboardMap::Mapping> keymap;
    std::vector<ZKeyboardMap::Composing> keycompose;
};

enum class Form { Zmap, Header };

inline bool generate(const Model &m, Form form, keyconv::ByteDevice &out)
{
    return form == Form::Zmap ? keyconv::writeZmap(out, m.keymap, m.keycompose)
                              : keyconv::writeDefaultKeymapHeader(out, m.keymap, m.keycompose);
}

// The bytes the model gives in the given form.
inline std::string written(const Model &m, Form form)
{
    keyconv::MemoryDevice out;
    EXPECT_TRUE(generate(m, form, out));
    return out.bytes();
}

} // namespace testsupport
