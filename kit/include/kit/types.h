// Core Toolbox types shared by every manager of the kit and by the program.
// Widths follow the Toolbox: INTEGER is 16 bits, LONGINT 32 bits, whatever
// the host's `long` is. Pointer and handle fields are pointer-sized.
#pragma once
#include <cstddef>
#include <cstdint>

// Gives the kit its fixed-width integers, handle and string types, two geometry structs, a builder
// for four-character codes and the result codes. The integer types keep their Toolbox width on any
// host, while Ptr, Handle and ProcPtr are as wide as the host's pointers. A Handle is a pointer to
// a Ptr, so code reaches a block through two steps and has to test both for nil.
typedef unsigned char Boolean;
typedef unsigned char Byte;
typedef signed char SignedByte;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef int32_t Size;
typedef int32_t Fixed;
typedef int32_t Fract;
typedef uint32_t FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef unsigned char Style;
typedef int16_t ScriptCode;
typedef char *Ptr;
typedef Ptr *Handle;
typedef void (*ProcPtr)(void);
typedef ProcPtr UniversalProcPtr;

// Byte 0 holds the length and the text follows, so 256 bytes carry at most 255 characters, with no
// closing zero to rely on.
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str32[33];
typedef unsigned char Str31[32];
typedef unsigned char Str27[28];
typedef unsigned char Str15[16];
typedef unsigned char *StringPtr;
typedef StringPtr *StringHandle;
typedef const unsigned char *ConstStr255Param;
typedef const unsigned char *ConstStr63Param;
typedef const unsigned char *ConstStr31Param;

#ifndef nil
#define nil nullptr
#endif

enum : Boolean { kitFalse = 0, kitTrue = 1 };

struct Point {
    int16_t v;
    int16_t h;
};

struct Rect {
    // The order top, left, bottom, right matters: GetNewControl copies eight resource bytes
    // straight over a Rect.
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
typedef Rect *RectPtr;

// Four-character code from a literal such as "TEXT".
constexpr FourCharCode kitFourCC(const char (&s)[5]) {
    // Each char passes through uint8_t first, so that one above 127 can't sign-extend over its
    // neighbours. "TEXT" gives 0x54455854, the first letter in the top byte. The [5] parameter
    // admits four characters and their closing zero.
    return (FourCharCode(uint8_t(s[0])) << 24) | (FourCharCode(uint8_t(s[1])) << 16) |
           (FourCharCode(uint8_t(s[2])) << 8) | FourCharCode(uint8_t(s[3]));
}

// Result codes the kit returns (Toolbox values).
enum : OSErr {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,
    memPurErr = -112,
    memLockedErr = -117,
    dirFulErr = -33,
    dskFulErr = -34,
    nsvErr = -35,
    ioErr = -36,
    bdNamErr = -37,
    fnOpnErr = -38,
    eofErr = -39,
    posErr = -40,
    mFulErr = -41,
    tmfoErr = -42,
    fnfErr = -43,
    wPrErr = -44,
    fLckdErr = -45,
    vLckdErr = -46,
    fBsyErr = -47,
    dupFNErr = -48,
    opWrErr = -49,
    rfNumErr = -51,
    gfpErr = -52,
    volOffLinErr = -53,
    permErr = -54,
    wrPermErr = -61,
    dirNFErr = -120,
    afpAccessDenied = -5000,
    resourceInMemory = -188,
    writingPastEnd = -189,
    inputOutOfBounds = -190,
    resNotFound = -192,
    resFNotFound = -193,
    addResFailed = -194,
    rmvResFailed = -196,
    resAttrErr = -198,
    mapReadErr = -199,
    userCanceledErr = -128,
    gestaltUnknownErr = -5550,
    gestaltUndefSelectorErr = -5551,
};
