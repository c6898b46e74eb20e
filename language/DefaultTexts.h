#pragma once
// The English texts the program carries itself; a language file overrides them by index.

#include <span>

struct DefaultText
{
    int index;
    const char16_t *text;
};

// Every index that a window or message uses, in ascending order.
std::span<const DefaultText> defaultTexts();
