#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Free of Qt: a scanner session's program builds its pictures with it.
namespace Weftkit {

// Builds a picture from the frames a scanner sends: one grey or colour frame, or a
// red, a green and a blue frame of the same geometry. Nothing in the parameters is
// trusted: odd formats, depths, widths or row lengths are refused.
class ScanFrames
{
public:
    enum Format { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };
    struct Parameters
    {
        int format = Gray;
        bool lastFrame = true;
        int bytesPerLine = 0;
        int pixelsPerLine = 0;
        int lines = 0; // -1 when the scanner does not know beforehand
        int depth = 8; // 1, 8 or 16 bits a sample
    };

    // Whether frames of these parameters can be taken.
    static bool acceptable(const Parameters &p);
    // Whether these parameters make a picture larger than is ever taken, whatever else
    // they say (unknown sizes are not over).
    static bool overCap(const Parameters &p);
    // The most bytes a frame of these parameters may bring.
    static int64_t maxBytes(const Parameters &p);
    // Adds a frame's bytes (whole rows are used; a short last row is dropped). False
    // when the parameters are refused or do not fit the frames before.
    bool add(const Parameters &p, std::string_view bytes);
    // The picture once a last frame arrived, as opaque 0xAARRGGBB pixels row after row,
    // with its size; empty before, or when no row arrived.
    std::vector<uint32_t> take(int *width, int *height);

private:
    Parameters m_first;
    bool m_started = false;
    bool m_done = false;
    int m_lines = 0;
    // The channels of the picture so far, 8 bits a sample, rows of pixelsPerLine.
    std::string m_red, m_green, m_blue;
};

} // namespace Weftkit
