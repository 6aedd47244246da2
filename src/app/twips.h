#pragma once

// The window's layout is given in twips; at 96 dots per inch 15 twips make a pixel.
constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}
