#pragma once
// What the test visualization plug-in (testvis.dll) and its tests share.

const unsigned long kTestVisColour = 0x005A28C8; // COLORREF: red 200, green 40, blue 90
const int kTestVisWidth = 160;                   // client area of its window
const int kTestVisHeight = 120;
