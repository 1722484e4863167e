#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "myset.h"

namespace Weftkit {

// One pixel as four bytes in the order alpha, red, green, blue.
struct pixel32
{
    uint8_t alpha = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const pixel32 &, const pixel32 &) = default;
};

// A colour packed with alpha least significant and blue most.
inline uint32_t index_of_argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t(a) | (uint32_t(r) << 8) | (uint32_t(g) << 16) | (uint32_t(b) << 24);
}
inline uint8_t a_of_index(uint32_t i) { return uint8_t(i); }
inline uint8_t r_of_index(uint32_t i) { return uint8_t(i >> 8); }
inline uint8_t g_of_index(uint32_t i) { return uint8_t(i >> 16); }
inline uint8_t b_of_index(uint32_t i) { return uint8_t(i >> 24); }
inline pixel32 fromWord(uint32_t argb)
{
    return {uint8_t(argb >> 24), uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)};
}
inline uint32_t packed(const pixel32 &p) { return index_of_argb(p.alpha, p.red, p.green, p.blue); }

// The colours of one box of the median cut with their pixel counts and the
// pixel-weighted mean of each channel (axes 0 alpha, 1 red, 2 green, 3 blue).
class Cluster
{
public:
    virtual ~Cluster() = default;

    bool Init();
    bool SetElement(const MySet &hist);
    bool add_element(uint32_t index, uint32_t num);
    bool remove_element(uint32_t index, uint32_t num);
    // The largest per-axis variance; max_axis is left as it was for an empty cluster.
    double MaxVariant(int &max_axis) const;
    bool CutSelfByMean(Cluster &brother, int axis);
    static uint32_t color_dist(uint32_t col_index1, uint32_t col_index2);
    uint32_t DistFromCenter(uint32_t col_index) const;
    bool FindElement(uint32_t col_index) const;

    const MySet *elements() const { return m_element_array.get(); }
    uint64_t elementNum() const { return m_element_num; }
    double mean(int axis) const { return m_mean[axis]; }

private:
    std::unique_ptr<MySet> m_element_array;
    uint64_t m_element_num = 0; // pixels, wide enough for any picture
    double m_mean[4] = {0, 0, 0, 0};
};

// Chooses a palette of 2 to 256 colours for rows of 32-bit pixels by median cut over
// a histogram of the colours cut to a number of significant bits per channel.
class ColorQuantizer
{
public:
    virtual ~ColorQuantizer() = default;

    // buff: height rows of width pixels as 0xAARRGGBB words, each row stride bytes
    // after the previous one (0 means width * 4). palette: room for at least the count
    // asked for later.
    bool Init(const uint32_t *buff, pixel32 *palette, uint32_t width, uint32_t height, bool has_alpha,
              const pixel32 *transcolor, uint8_t sig_a, uint8_t sig_r, uint8_t sig_g, uint8_t sig_b,
              size_t stride = 0);
    bool MakePaletteWithMedianCut(uint16_t num);
    bool GetPalette(pixel32 &color, uint32_t index) const;

    uint16_t paletteNum() const { return m_palette_num; }
    uint16_t uniqueNum() const { return m_unique_num; }
    const MySet *histogram() const { return m_hist.get(); }

    static bool median_cut(std::vector<Cluster> &cluster, uint16_t target_num);
    static void adjust_palette(pixel32 *plt, uint16_t target_num, uint16_t &unique_num);
    static void sort_palette(pixel32 *plt, uint16_t num);

private:
    bool init_histgram();
    bool no_need_to_make_palette();
    // Sorts the chosen entries, moves duplicates to the end and adds the transparent colour.
    void finish_palette();

    const uint32_t *m_buff = nullptr;
    size_t m_stride = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    pixel32 *m_palette = nullptr;
    uint16_t m_palette_num = 0;
    uint16_t m_target_num = 0;
    uint16_t m_unique_num = 0;
    std::unique_ptr<MySet> m_hist;
    bool m_has_alpha = false;
    pixel32 m_transcolor{255, 0, 0, 0};
    uint8_t m_sig_a = 0, m_sig_r = 0, m_sig_g = 0, m_sig_b = 0;
};

} // namespace Weftkit
