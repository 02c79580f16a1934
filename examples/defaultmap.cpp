// The evdev keyboard handler's compiled-in default keymap, from the header
// that `keyconv --header my.kmap defaultmap.h` writes. The header defines
// two static arrays of the handler's class, so the class is declared first.
#include <keyconv/keyboardmap.h>

class ZEvdevKeyboardHandler
{
public:
    static const ZKeyboardMap::Mapping s_keymap_default[];
    static const ZKeyboardMap::Composing s_keycompose_default[];
};

#include "defaultmap.h"
