#pragma once
// The virtual-key codes of the keys the program handles (Windows numbering): the key dispatcher,
// the live keys and the script console's "key CODE" speak them, and the Qt front end maps each
// key it reads to one. A digit's code is its character '0' .. '9', a letter's its capital.
namespace lumivex {

enum VirtualKey : int {
    kEnter = 13,
    kPause = 19,  // Pause/Break: blackout
    kEscape = 27,
    kPageUp = 33,
    kPageDown = 34,
    kDigit0 = 48,  // the digit row: kDigit0 + n is the key n
    kDigit9 = 57,
    kLetterA = 65,  // the letters: kLetterA + n is the letter n places after A
    kLetterZ = 90,
    kNumpad0 = 96,  // the keypad's digits (with NumLock): kNumpad0 + n is the key n
    kNumpad9 = 105,
    kF2 = 113,
    kF3 = 114,
    kF5 = 116,
    kF6 = 117,
    kF7 = 118,
    kF8 = 119,
    kF9 = 120,
};

}  // namespace lumivex
