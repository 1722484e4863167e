/*
 * Builds a histogram of pixel colours cut to a chosen number of significant bits per channel, then
 * splits it by median cut into as many clusters as there are palette entries. Each cluster's
 * rounded, pixel-weighted mean is written into the caller's palette. Cluster keeps its colours in
 * a MySet and updates a running mean as colours are added or removed, so MaxVariant and
 * CutSelfByMean work from the stored mean. ColorQuantizer::Init must run before
 * MakePaletteWithMedianCut, since it records the buffer and palette and builds the histogram. A
 * last pass sorts the palette, folds duplicates together and, with has_alpha, puts the transparent
 * colour in the final slot.
 */
#include "quantizer.h"

#include <algorithm>
#include <cstdlib>

#include "world.h"

namespace Weftkit {

namespace {

// Axis 0 is the low byte (alpha), up to axis 3 (blue), matching index_of_argb: for 0x11223344,
// axis 1 gives 0x33.
uint8_t channelOf(uint32_t index, int axis)
{
    return uint8_t(index >> (8 * axis));
}

// Keeps the top bits of a channel: 5 bits gives 0xF8, 8 or more keeps every bit, and 0 bits gives
// 0, which merges every value of that channel.
uint8_t sigMask(uint8_t bits)
{
    return bits >= 8 ? 0xFF : uint8_t(0xFF << (8 - bits));
}

// Rounds half up and caps at 255, for means that already lie in 0..255.
uint8_t rounded(double x)
{
    const double r = x + 0.5;
    return r > 255.0 ? 255 : uint8_t(r);
}

} // namespace

// Must run before the cluster takes any colours, since add_element fails while the set is missing.
bool Cluster::Init()
{
    m_element_array = std::make_unique<MySet>();
    m_element_num = 0;
    std::fill(std::begin(m_mean), std::end(m_mean), 0.0);
    return true;
}

// Counts are read back as unsigned and passed to the cluster as pixel weights.
bool Cluster::SetElement(const MySet &hist)
{
    for (auto it = hist.begin(); it != hist.end(); ++it)
        if (!add_element(it.key(), uint32_t(it.count())))
            return false;
    return true;
}

bool Cluster::add_element(uint32_t index, uint32_t num)
{
    if (!m_element_array)
        return false;
    // A colour already present is left alone: its count is not added again and the mean does not
    // move.
    if (m_element_array->find(index) != m_element_array->end())
        return true;
    m_element_array->insert(index, MySet::countertype(num));
    const double n = double(m_element_num);
    const double n2 = n + double(num);
    // Running weighted mean: a mean of 100 over 3 pixels plus a channel of 200 with 1 pixel gives
    // (300 + 200) / 4 = 125.
    for (int axis = 0; axis < 4; ++axis)
        m_mean[axis] = (m_mean[axis] * n + double(channelOf(index, axis)) * double(num)) / n2;
    m_element_num += num;
    return true;
}

bool Cluster::remove_element(uint32_t index, uint32_t num)
{
    // A colour that is not in the set counts as success and changes nothing.
    if (!m_element_array || !m_element_array->erase(index))
        return true;
    // When the removed weight covers everything left, the cluster is emptied outright, any other
    // colours in it included, rather than dividing by zero or less.
    if (m_element_num <= num) {
        m_element_array->clear();
        std::fill(std::begin(m_mean), std::end(m_mean), 0.0);
        m_element_num = 0;
        return true;
    }
    const double n = double(m_element_num);
    // Undoes the running mean: a mean of 125 over 4 pixels, less 200 × 1, gives (500 - 200) / 3 =
    // 100.
    for (int axis = 0; axis < 4; ++axis)
        m_mean[axis] = (m_mean[axis] * n - double(channelOf(index, axis)) * double(num)) / (n - double(num));
    m_element_num -= num;
    return true;
}

// Variances are weighted by pixel count around the stored mean, not a freshly computed one, so the
// mean must be current.
double Cluster::MaxVariant(int &max_axis) const
{
    double sum[4] = {0, 0, 0, 0};
    double total = 0;
    if (m_element_array)
        for (auto it = m_element_array->begin(); it != m_element_array->end(); ++it) {
            const double c = double(uint32_t(it.count()));
            for (int axis = 0; axis < 4; ++axis) {
                const double d = double(channelOf(it.key(), axis)) - m_mean[axis];
                sum[axis] += d * d * c;
            }
            total += c;
        }
    if (total == 0)
        return 0.0;
    const double va = sum[0] / total, vr = sum[1] / total, vg = sum[2] / total, vb = sum[3] / total;
    // Ties go to the lowest axis, alpha first.
    if (va >= vr && va >= vg && va >= vb)
        max_axis = 0;
    else if (vr >= va && vr >= vg && vr >= vb)
        max_axis = 1;
    else if (vg >= va && vg >= vr && vg >= vb)
        max_axis = 2;
    else
        max_axis = 3;
    const double v[4] = {va, vr, vg, vb};
    return v[max_axis];
}

bool Cluster::CutSelfByMean(Cluster &brother, int axis)
{
    if (!m_element_array || axis < 0 || axis > 3)
        return false;
    // Colours whose channel is at or above the mean go to brother. A cluster of one colour equals
    // its mean on every axis, so it moves whole and leaves this cluster empty.
    const double cut_val = m_mean[axis];
    MySet rmv_elm;
    for (auto it = m_element_array->begin(); it != m_element_array->end(); ++it)
        if (double(channelOf(it.key(), axis)) >= cut_val) {
            if (!brother.add_element(it.key(), uint32_t(it.count())))
                return false;
            // Moved colours are collected first and erased after the loop, so the set being walked
            // is not changed under its iterator.
            rmv_elm.insert(it.key(), it.count());
        }
    for (auto it = rmv_elm.begin(); it != rmv_elm.end(); ++it)
        if (!remove_element(it.key(), uint32_t(it.count())))
            return false;
    return true;
}

// Sum of the absolute channel differences, ranging from 0 to 1020.
uint32_t Cluster::color_dist(uint32_t a, uint32_t b)
{
    uint32_t d = 0;
    for (int axis = 0; axis < 4; ++axis)
        d += uint32_t(std::abs(int(channelOf(a, axis)) - int(channelOf(b, axis))));
    return d;
}

uint32_t Cluster::DistFromCenter(uint32_t col_index) const
{
    uint32_t d = 0;
    for (int axis = 0; axis < 4; ++axis) {
        // The mean is truncated rather than rounded before comparing: a mean of 127.9 counts as
        // 127.
        const int centre = int(uint8_t(int64_t(m_mean[axis])));
        d += uint32_t(std::abs(int(channelOf(col_index, axis)) - centre));
    }
    return d;
}

bool Cluster::FindElement(uint32_t col_index) const
{
    return m_element_array && m_element_array->find(col_index) != m_element_array->end();
}

bool ColorQuantizer::Init(const uint32_t *buff, pixel32 *palette, uint32_t width, uint32_t height, bool has_alpha,
                          const pixel32 *transcolor, uint8_t sig_a, uint8_t sig_r, uint8_t sig_g, uint8_t sig_b,
                          size_t stride)
{
    m_buff = buff;
    m_palette = palette;
    m_width = width;
    m_height = height;
    // A stride of zero means packed rows, width * 4 bytes apart.
    m_stride = stride ? stride : size_t(width) * 4;
    m_has_alpha = has_alpha;
    // The transparent entry always has alpha 255. Its red, green and blue come from transcolor
    // only when has_alpha is set and a colour is given; otherwise they are 0.
    m_transcolor = pixel32{255, 0, 0, 0};
    if (has_alpha && transcolor)
        m_transcolor = pixel32{255, transcolor->red, transcolor->green, transcolor->blue};
    m_sig_a = sig_a;
    m_sig_r = sig_r;
    m_sig_g = sig_g;
    m_sig_b = sig_b;
    return init_histgram();
}

bool ColorQuantizer::init_histgram()
{
    m_hist = std::make_unique<MySet>();
    // Without pixels, only an empty picture is accepted.
    if (!m_buff)
        return m_width == 0 || m_height == 0;
    const uint8_t ma = sigMask(m_sig_a), mr = sigMask(m_sig_r), mg = sigMask(m_sig_g), mb = sigMask(m_sig_b);
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_buff);
    for (uint32_t y = 0; y < m_height; ++y) {
        const unsigned char *row = bytes + y * m_stride;
        for (uint32_t x = 0; x < m_width; ++x) {
            const pixel32 p = fromWord(loadPixel32(row + size_t(x) * 4));
            // With has_alpha, pixels whose alpha byte is 255 get no cluster; the final palette
            // slot holds the transparent colour, whose alpha is also 255.
            if (m_has_alpha && p.alpha == 255)
                continue;
            // Masking before packing merges colours that differ only in dropped bits, and kAppend
            // counts one pixel per occurrence.
            m_hist->insert(index_of_argb(p.alpha & ma, p.red & mr, p.green & mg, p.blue & mb), MySet::kAppend);
        }
    }
    return true;
}

bool ColorQuantizer::GetPalette(pixel32 &color, uint32_t index) const
{
    // Valid indexes run from 0 to m_palette_num - 1, so this fails before any palette is made.
    if (!m_palette || m_palette_num == 0 || index > uint32_t(m_palette_num) - 1)
        return false;
    color = m_palette[index];
    return true;
}

bool ColorQuantizer::MakePaletteWithMedianCut(uint16_t num)
{
    // The unsigned wrap rejects both ends at once: num 1 gives 65535 and num 257 gives 255, so
    // only 2 to 256 pass.
    if (uint16_t(num - 2) > 254 || !m_palette || !m_hist)
        return false;
    m_palette_num = num;
    // With has_alpha, the last slot is kept for the transparent colour and one fewer colour is
    // chosen.
    m_target_num = m_has_alpha ? uint16_t(num - 1) : num;
    if (no_need_to_make_palette())
        return true;
    std::vector<Cluster> clusters(m_target_num);
    for (Cluster &c : clusters)
        if (!c.Init())
            return false;
    if (!clusters[0].SetElement(*m_hist) || !median_cut(clusters, m_target_num))
        return false;
    for (uint16_t j = 0; j < m_target_num; ++j) {
        const Cluster &c = clusters[j];
        // A cluster left with no pixels contributes an all-zero colour.
        m_palette[j] = c.elementNum() == 0
                           ? pixel32{}
                           : pixel32{rounded(c.mean(0)), rounded(c.mean(1)), rounded(c.mean(2)), rounded(c.mean(3))};
    }
    finish_palette();
    return true;
}

void ColorQuantizer::finish_palette()
{
    uint16_t unique = 0;
    // unique counts the distinct chosen colours, and the transparent colour adds one more.
    adjust_palette(m_palette, m_target_num, unique);
    if (m_has_alpha) {
        m_palette[m_palette_num - 1] = m_transcolor;
        ++unique;
    }
    m_unique_num = unique;
}

bool ColorQuantizer::no_need_to_make_palette()
{
    // Colours are copied in key order and the remaining slots repeat the first, so adjust_palette
    // folds those repeats into one unique colour.
    if (m_hist->count() > m_target_num)
        return false;
    uint16_t i = 0;
    for (auto it = m_hist->begin(); it != m_hist->end(); ++it, ++i)
        m_palette[i] = pixel32{a_of_index(it.key()), r_of_index(it.key()), g_of_index(it.key()), b_of_index(it.key())};
    for (; i < m_target_num; ++i)
        m_palette[i] = m_palette[0];
    finish_palette();
    return true;
}

bool ColorQuantizer::median_cut(std::vector<Cluster> &cluster, uint16_t target_num)
{
    // The first cut always splits cluster 0 on its widest axis. After that, each pass cuts the
    // cluster of greatest variance among the first i, ties going to the lowest index, into cluster
    // i.
    if (cluster.size() < target_num)
        return false;
    uint16_t i = 1;
    int max_axis = 0;
    if (target_num > 1) {
        cluster[0].MaxVariant(max_axis);
        if (!cluster[0].CutSelfByMean(cluster[1], max_axis))
            return false;
        i = 2;
    }
    for (; i < target_num; ++i) {
        double max_var = cluster[0].MaxVariant(max_axis);
        uint16_t max_index = 0;
        for (uint16_t j = 1; j < i; ++j) {
            // Starting from the current axis means an empty cluster, which leaves axis untouched
            // and returns 0, never changes the choice.
            int axis = max_axis;
            const double v = cluster[j].MaxVariant(axis);
            if (v > max_var) {
                max_var = v;
                max_axis = axis;
                max_index = j;
            }
        }
        if (!cluster[max_index].CutSelfByMean(cluster[i], max_axis))
            return false;
    }
    return true;
}

void ColorQuantizer::sort_palette(pixel32 *plt, uint16_t num)
{
    // Packed order compares blue first, then green, red and alpha.
    std::sort(plt, plt + num, [](const pixel32 &a, const pixel32 &b) { return packed(a) < packed(b); });
}

void ColorQuantizer::adjust_palette(pixel32 *plt, uint16_t target_num, uint16_t &unique_num)
{
    if (target_num == 0) {
        unique_num = 0;
        return;
    }
    sort_palette(plt, target_num);
    // Each repeat of the colour before it becomes a copy of the smallest, so after the second sort
    // all spare entries sit with the smallest at the front: {A, B, B, C} becomes {A, B, A, C},
    // then {A, A, B, C}.
    const pixel32 smallest = plt[0];
    uint32_t last = packed(plt[0]);
    for (uint16_t i = 1; i < target_num; ++i) {
        if (packed(plt[i]) == last)
            plt[i] = smallest;
        else
            last = packed(plt[i]);
    }
    sort_palette(plt, target_num);
    uint16_t j = 0;
    while (j < target_num && plt[j] == smallest)
        ++j;
    // The j copies of the smallest stand for one colour: with j = 2 of 4 entries, unique is 3, and
    // when all entries are equal, unique is 1.
    unique_num = uint16_t(target_num - j + 1);
    uint16_t end = target_num;
    for (uint16_t i = 0; i < target_num; ++i)
        if (packed(plt[i]) > 0xFFFFFFu) {
            end = i;
            break;
        }
    std::reverse(plt, plt + end);
}

} // namespace Weftkit
