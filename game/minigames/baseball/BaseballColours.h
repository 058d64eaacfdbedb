// The baseball game's string colours (RGB, by string 0..5, 0 the lowest):
// the lanes' and the marker's (the marker's also colours the ball's trail).
#pragma once

inline constexpr float kBaseballStringColours[6][3] = {
    {0.6509804f, 0.0f, 0.1058824f},       {0.7254902f, 0.627451f, 0.0f},
    {0.0f, 0.4862745f, 0.682353f},        {0.6941177f, 0.4509804f, 0.0f},
    {0.0705882f, 0.6745098f, 0.0705882f}, {0.4784314f, 0.0f, 0.7411765f}};

inline constexpr float kBaseballMarkerColours[6][3] = {
    {0.9137255f, 0.0f, 0.1372549f},       {0.9764706f, 0.8470588f, 0.0f},
    {0.0f, 0.6588235f, 0.9215686f},       {0.94f, 0.35f, 0.0f},
    {0.0901961f, 0.9098039f, 0.0901961f}, {0.6392157f, 0.0f, 1.0f}};
