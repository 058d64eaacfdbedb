// One stereo ADPCM block (72 bytes, 64 frames) from our encoder (tools/bankgen
// AdpcmEncoder), with the samples it decodes to worked out nibble by nibble:
// a decoder must give exactly these. Channel 0 is quiet and pins the step
// index at 0; channel 1 swings between the rails, so samples clamp at 32767
// and -32768 and the index climbs past 88. In each channel's 36 bytes the
// first sample is bytes 0-1, the index byte 2, byte 3 is unused and the data
// starts at byte 4 (low nibble first); sample 63 is the low nibble of byte
// 35. Our encoder leaves that byte's high nibble 0; here it is 0xF in both
// channels, so a decoder that reads it gives other samples.
//
// Each nibble n: difference = ((2 x (n & 7) + 1) x step) / 8 in integers,
// negated when n & 8; the sum is clamped to -32768..32767 and the index moves
// by the index table (-1, -1, -1, -1, 2, 4, 6, 8) and is clamped to 0..88.
// The decoder writes frame i as {kChannel0[i], kChannel1[i]}.
#pragma once

#include <cstdint>

namespace adpcm_vector {

// clang-format off

inline constexpr uint32_t kChannels = 2;
inline constexpr uint32_t kFrames = 64;
inline constexpr uint8_t kBlock[72] = {
    0x00, 0x00, 0x06, 0x00, 0x80, 0x00, 0x80, 0x90, 0x90, 0x00, 0x10, 0x00,  // channel 0
    0x00, 0x00, 0x00, 0x20, 0x23, 0xAA, 0xAB, 0xAB, 0x22, 0x03, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0,
    0x00, 0x00, 0x55, 0x00, 0x80, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // channel 1
    0x00, 0x00, 0xFF, 0x8B, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x77,
    0x02, 0x08, 0x08, 0x08, 0x88, 0xF7, 0x89, 0x80, 0x80, 0x80, 0x00, 0xF8,
};

// What the encoder was given.
inline constexpr int16_t kInput0[64] = {
    0, 0, 0, 1, 2, 3, 2, 1, 0, -1, -2, -3,
    -2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    5, 10, 15, 10, 5, 0, -5, -10, -15, -10, -5, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 0, 0, 0, 0, -1, -1, -1, -1,
    0, 0, 0, 0,
};

inline constexpr int16_t kInput1[64] = {
    0, 0, 0, 0, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767,
    32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, -32768, -32768,
    -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
    -32768, -32768, -32768, -32768, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000,
    30000, 30000, 30000, 30000, -30000, -30000, -30000, -30000, -30000, -30000, -30000, -30000,
    -30000, -30000, -30000, -30000,
};

inline constexpr int16_t kChannel0[64] = {
         0,  //  0: the first sample; index 6
         1,  //  1: byte  4 low  0x0: ( 1 x    13) / 8 = +1; index 5
         0,  //  2: byte  4 high 0x8: ( 1 x    12) / 8 = -1; index 4
         1,  //  3: byte  5 low  0x0: ( 1 x    11) / 8 = +1; index 3
         2,  //  4: byte  5 high 0x0: ( 1 x    10) / 8 = +1; index 2
         3,  //  5: byte  6 low  0x0: ( 1 x     9) / 8 = +1; index 1
         2,  //  6: byte  6 high 0x8: ( 1 x     8) / 8 = -1; index 0
         2,  //  7: byte  7 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  //  8: byte  7 high 0x9: ( 3 x     7) / 8 = -2, index -1 clamped; index 0
         0,  //  9: byte  8 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
        -2,  // 10: byte  8 high 0x9: ( 3 x     7) / 8 = -2, index -1 clamped; index 0
        -2,  // 11: byte  9 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
        -2,  // 12: byte  9 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
        -2,  // 13: byte 10 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 14: byte 10 high 0x1: ( 3 x     7) / 8 = +2, index -1 clamped; index 0
         0,  // 15: byte 11 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 16: byte 11 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 17: byte 12 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 18: byte 12 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 19: byte 13 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 20: byte 13 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 21: byte 14 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 22: byte 14 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 23: byte 15 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         4,  // 24: byte 15 high 0x2: ( 5 x     7) / 8 = +4, index -1 clamped; index 0
        10,  // 25: byte 16 low  0x3: ( 7 x     7) / 8 = +6, index -1 clamped; index 0
        14,  // 26: byte 16 high 0x2: ( 5 x     7) / 8 = +4, index -1 clamped; index 0
        10,  // 27: byte 17 low  0xA: ( 5 x     7) / 8 = -4, index -1 clamped; index 0
         6,  // 28: byte 17 high 0xA: ( 5 x     7) / 8 = -4, index -1 clamped; index 0
         0,  // 29: byte 18 low  0xB: ( 7 x     7) / 8 = -6, index -1 clamped; index 0
        -4,  // 30: byte 18 high 0xA: ( 5 x     7) / 8 = -4, index -1 clamped; index 0
       -10,  // 31: byte 19 low  0xB: ( 7 x     7) / 8 = -6, index -1 clamped; index 0
       -14,  // 32: byte 19 high 0xA: ( 5 x     7) / 8 = -4, index -1 clamped; index 0
       -10,  // 33: byte 20 low  0x2: ( 5 x     7) / 8 = +4, index -1 clamped; index 0
        -6,  // 34: byte 20 high 0x2: ( 5 x     7) / 8 = +4, index -1 clamped; index 0
         0,  // 35: byte 21 low  0x3: ( 7 x     7) / 8 = +6, index -1 clamped; index 0
         0,  // 36: byte 21 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 37: byte 22 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 38: byte 22 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 39: byte 23 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 40: byte 23 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 41: byte 24 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 42: byte 24 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 43: byte 25 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 44: byte 25 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 45: byte 26 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 46: byte 26 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 47: byte 27 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 48: byte 27 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 49: byte 28 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 50: byte 28 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 51: byte 29 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 52: byte 29 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 53: byte 30 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 54: byte 30 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 55: byte 31 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 56: byte 31 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 57: byte 32 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 58: byte 32 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 59: byte 33 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 60: byte 33 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 61: byte 34 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 62: byte 34 high 0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
         0,  // 63: byte 35 low  0x0: ( 1 x     7) / 8 = +0, index -1 clamped; index 0
};

inline constexpr int16_t kChannel1[64] = {
         0,  //  0: the first sample; index 85
      3077,  //  1: byte  4 low  0x0: ( 1 x 24623) / 8 = +3077; index 84
       279,  //  2: byte  4 high 0x8: ( 1 x 22385) / 8 = -2798; index 83
     -2264,  //  3: byte  5 low  0x8: ( 1 x 20350) / 8 = -2543; index 82
     32423,  //  4: byte  5 high 0x7: (15 x 18500) / 8 = +34687, index 90 clamped; index 88
     32767,  //  5: byte  6 low  0x0: ( 1 x 32767) / 8 = +4095, clamped from 36518; index 87
     32767,  //  6: byte  6 high 0x0: ( 1 x 29794) / 8 = +3724, clamped from 36491; index 86
     32767,  //  7: byte  7 low  0x0: ( 1 x 27086) / 8 = +3385, clamped from 36152; index 85
     32767,  //  8: byte  7 high 0x0: ( 1 x 24623) / 8 = +3077, clamped from 35844; index 84
     32767,  //  9: byte  8 low  0x0: ( 1 x 22385) / 8 = +2798, clamped from 35565; index 83
     32767,  // 10: byte  8 high 0x0: ( 1 x 20350) / 8 = +2543, clamped from 35310; index 82
     32767,  // 11: byte  9 low  0x0: ( 1 x 18500) / 8 = +2312, clamped from 35079; index 81
     32767,  // 12: byte  9 high 0x0: ( 1 x 16818) / 8 = +2102, clamped from 34869; index 80
     32767,  // 13: byte 10 low  0x0: ( 1 x 15289) / 8 = +1911, clamped from 34678; index 79
     32767,  // 14: byte 10 high 0x0: ( 1 x 13899) / 8 = +1737, clamped from 34504; index 78
     32767,  // 15: byte 11 low  0x0: ( 1 x 12635) / 8 = +1579, clamped from 34346; index 77
     32767,  // 16: byte 11 high 0x0: ( 1 x 11487) / 8 = +1435, clamped from 34202; index 76
     32767,  // 17: byte 12 low  0x0: ( 1 x 10442) / 8 = +1305, clamped from 34072; index 75
     32767,  // 18: byte 12 high 0x0: ( 1 x  9493) / 8 = +1186, clamped from 33953; index 74
     32767,  // 19: byte 13 low  0x0: ( 1 x  8630) / 8 = +1078, clamped from 33845; index 73
     32767,  // 20: byte 13 high 0x0: ( 1 x  7845) / 8 = +980, clamped from 33747; index 72
     19395,  // 21: byte 14 low  0xF: (15 x  7132) / 8 = -13372; index 80
     -9271,  // 22: byte 14 high 0xF: (15 x 15289) / 8 = -28666; index 88
    -32768,  // 23: byte 15 low  0xB: ( 7 x 32767) / 8 = -28671, clamped from -37942; index 87
    -32768,  // 24: byte 15 high 0x8: ( 1 x 29794) / 8 = -3724, clamped from -36492; index 86
    -32768,  // 25: byte 16 low  0x8: ( 1 x 27086) / 8 = -3385, clamped from -36153; index 85
    -32768,  // 26: byte 16 high 0x8: ( 1 x 24623) / 8 = -3077, clamped from -35845; index 84
    -32768,  // 27: byte 17 low  0x8: ( 1 x 22385) / 8 = -2798, clamped from -35566; index 83
    -32768,  // 28: byte 17 high 0x8: ( 1 x 20350) / 8 = -2543, clamped from -35311; index 82
    -32768,  // 29: byte 18 low  0x8: ( 1 x 18500) / 8 = -2312, clamped from -35080; index 81
    -32768,  // 30: byte 18 high 0x8: ( 1 x 16818) / 8 = -2102, clamped from -34870; index 80
    -32768,  // 31: byte 19 low  0x8: ( 1 x 15289) / 8 = -1911, clamped from -34679; index 79
    -32768,  // 32: byte 19 high 0x8: ( 1 x 13899) / 8 = -1737, clamped from -34505; index 78
    -32768,  // 33: byte 20 low  0x8: ( 1 x 12635) / 8 = -1579, clamped from -34347; index 77
    -32768,  // 34: byte 20 high 0x8: ( 1 x 11487) / 8 = -1435, clamped from -34203; index 76
    -32768,  // 35: byte 21 low  0x8: ( 1 x 10442) / 8 = -1305, clamped from -34073; index 75
    -32768,  // 36: byte 21 high 0x8: ( 1 x  9493) / 8 = -1186, clamped from -33954; index 74
    -32768,  // 37: byte 22 low  0x8: ( 1 x  8630) / 8 = -1078, clamped from -33846; index 73
    -32768,  // 38: byte 22 high 0x8: ( 1 x  7845) / 8 = -980, clamped from -33748; index 72
    -19396,  // 39: byte 23 low  0x7: (15 x  7132) / 8 = +13372; index 80
      9270,  // 40: byte 23 high 0x7: (15 x 15289) / 8 = +28666; index 88
     29749,  // 41: byte 24 low  0x2: ( 5 x 32767) / 8 = +20479; index 87
     32767,  // 42: byte 24 high 0x0: ( 1 x 29794) / 8 = +3724, clamped from 33473; index 86
     29382,  // 43: byte 25 low  0x8: ( 1 x 27086) / 8 = -3385; index 85
     32459,  // 44: byte 25 high 0x0: ( 1 x 24623) / 8 = +3077; index 84
     29661,  // 45: byte 26 low  0x8: ( 1 x 22385) / 8 = -2798; index 83
     32204,  // 46: byte 26 high 0x0: ( 1 x 20350) / 8 = +2543; index 82
     29892,  // 47: byte 27 low  0x8: ( 1 x 18500) / 8 = -2312; index 81
     31994,  // 48: byte 27 high 0x0: ( 1 x 16818) / 8 = +2102; index 80
     30083,  // 49: byte 28 low  0x8: ( 1 x 15289) / 8 = -1911; index 79
     28346,  // 50: byte 28 high 0x8: ( 1 x 13899) / 8 = -1737; index 78
     32767,  // 51: byte 29 low  0x7: (15 x 12635) / 8 = +23690, clamped from 52036; index 86
    -18019,  // 52: byte 29 high 0xF: (15 x 27086) / 8 = -50786, index 94 clamped; index 88
    -30306,  // 53: byte 30 low  0x9: ( 3 x 32767) / 8 = -12287; index 87
    -32768,  // 54: byte 30 high 0x8: ( 1 x 29794) / 8 = -3724, clamped from -34030; index 86
    -29383,  // 55: byte 31 low  0x0: ( 1 x 27086) / 8 = +3385; index 85
    -32460,  // 56: byte 31 high 0x8: ( 1 x 24623) / 8 = -3077; index 84
    -29662,  // 57: byte 32 low  0x0: ( 1 x 22385) / 8 = +2798; index 83
    -32205,  // 58: byte 32 high 0x8: ( 1 x 20350) / 8 = -2543; index 82
    -29893,  // 59: byte 33 low  0x0: ( 1 x 18500) / 8 = +2312; index 81
    -31995,  // 60: byte 33 high 0x8: ( 1 x 16818) / 8 = -2102; index 80
    -30084,  // 61: byte 34 low  0x0: ( 1 x 15289) / 8 = +1911; index 79
    -28347,  // 62: byte 34 high 0x0: ( 1 x 13899) / 8 = +1737; index 78
    -29926,  // 63: byte 35 low  0x8: ( 1 x 12635) / 8 = -1579; index 77
};

// clang-format on

}  // namespace adpcm_vector
