#pragma once

#include <array>

#include <QBrush>
#include <QImage>

#include "controls/qdpoint.h"

class QDataStream;

// A QuickDraw pattern: 8 rows of 8 bits, a set bit in the foreground colour.
struct QDPattern
{
    std::array<uchar, 8> bits{};
    const uchar *PatternPtr() const { return bits.data(); }
};

// A colour pixel pattern: a tile repeated over the area.
struct QDPixPat
{
    QImage tile;
};

// A QuickDraw rectangle kept as its 8-byte record: top, left, bottom, right, each a
// big-endian signed 16-bit number. Every field keeps the low 16 bits of what is
// written to it. The drawing operations draw in the current port (QuickDraw.h).
class QDRect
{
public:
    QDRect(); // all fields 0
    explicit QDRect(const std::array<uchar, 8> &record);
    QDRect(int left, int top, int width, int height);
    // From two packed points: as they are, or normalised to the smallest rectangle
    // with both as corners.
    QDRect(qint32 first, qint32 second, bool normalise);

    std::array<uchar, 8> &RectPtr() { return m_ptr; }
    const std::array<uchar, 8> &RectPtr() const { return m_ptr; }

    int Left() const;
    int Top() const;
    int Right() const;
    int Bottom() const;
    void setLeft(int v);
    void setTop(int v);
    void setRight(int v);
    void setBottom(int v);
    int Width() const { return Right() - Left(); }
    int Height() const { return Bottom() - Top(); }
    QDPoint TopLeft() const { return QDPoint(Left(), Top()); }
    QDPoint BottomRight() const { return QDPoint(Right(), Bottom()); }
    void SetRect(int left, int top, int width, int height);

    void Offset(int dh, int dv);
    // Moves each edge inward; a rectangle left without width or height becomes 0,0,0,0.
    void Inset(int dh, int dv);
    // This rectangle becomes the part it shares with other; 0,0,0,0 when they do not meet.
    void Intersect(const QDRect &other);
    void Union(const QDRect &other);
    // The pixel at the point lies inside: left and top included, right and bottom not.
    bool PointInRect(const QDPoint &p) const;
    // The angle of the point about the centre, clockwise from 12 o'clock, in degrees
    // 0 to 359, scaled to the proportions of the rectangle: a corner is at 45 degrees.
    int PointToAngle(const QDPoint &p) const;
    bool IsEqual(const QDRect &other) const { return m_ptr == other.m_ptr; }
    bool IsEmpty() const { return Bottom() <= Top() || Right() <= Left(); }
    void Map(const QDRect &source, const QDRect &destination);
    void Pt2Rect(const QDPoint &a, const QDPoint &b);
    void GlobalToLocal();
    void LocalToGlobal();

    QDRect GetScaled(double factor) const;
    // Four signed 16-bit values in the stream's byte order: top, left, bottom, right.
    void ReadFromBinaryStream(QDataStream &stream);
    void CenterInRect(const QDRect &container);
    // The item, shrunk when it does not fit, centred in this rectangle; the factor used
    // goes to scale.
    void FitInRect(QDRect &item, float &scale) const;
    QDPoint GetCenter() const;

    // Drawing: frame in the foreground colour, fill with it, with a pattern or a pixel
    // pattern, erase to the background, or invert.
    void FrameRect() const;
    void FillRect() const;
    void FillRect(const QDPattern &pattern) const;
    void FillRect(const QDPixPat &pattern) const;
    void EraseRect() const;
    void InvertRect() const;
    void FrameRounded(int ovalWidth, int ovalHeight) const;
    void FillRounded(int ovalWidth, int ovalHeight) const;
    void FillRounded(int ovalWidth, int ovalHeight, const QDPattern &pattern) const;
    void FillRounded(int ovalWidth, int ovalHeight, const QDPixPat &pattern) const;
    void EraseRounded(int ovalWidth, int ovalHeight) const;
    void InvertRounded(int ovalWidth, int ovalHeight) const;
    void FrameOval() const;
    void FillOval() const;
    void FillOval(const QDPattern &pattern) const;
    void FillOval(const QDPixPat &pattern) const;
    void EraseOval() const;
    void InvertOval() const;
    // Angles in degrees, clockwise from 12 o'clock.
    void FrameArc(int startAngle, int arcAngle) const;
    void FillArc(int startAngle, int arcAngle) const;
    void FillArc(int startAngle, int arcAngle, const QDPattern &pattern) const;
    void FillArc(int startAngle, int arcAngle, const QDPixPat &pattern) const;
    void EraseArc(int startAngle, int arcAngle) const;
    void InvertArc(int startAngle, int arcAngle) const;

private:
    void setEdges(int left, int top, int right, int bottom);
    // As setEdges, but a rectangle left with no area becomes the empty one.
    void setEdgesOrEmpty(int left, int top, int right, int bottom);
    enum class Shape { Rect, Rounded, Oval, Arc };
    enum class Op { Frame, Fill, Erase, Invert };
    void draw(Shape shape, Op op, const QBrush *brush = nullptr, int a = 0, int b = 0) const;
    void fillWith(Shape shape, const QDPattern &pattern, int a = 0, int b = 0) const;
    void fillWith(Shape shape, const QDPixPat &pattern, int a = 0, int b = 0) const;

    std::array<uchar, 8> m_ptr{};
};
