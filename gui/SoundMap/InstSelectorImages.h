// Pictures of the instrument filter's select-all and unselect-all buttons
// (PNG data compiled into the program).
#pragma once

extern const unsigned char allImage[];
extern const int allImageSize;
extern const unsigned char allPressedImage[];
extern const int allPressedImageSize;
extern const unsigned char noneImage[];
extern const int noneImageSize;
extern const unsigned char nonePressedImage[];
extern const int nonePressedImageSize;
