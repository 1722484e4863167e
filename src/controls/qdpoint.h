#pragma once

#include <array>

#include <QtGlobal>

class QDRect;

// A QuickDraw point kept as its 4-byte record: v then h, each a big-endian signed
// 16-bit number. Every field keeps the low 16 bits of what is written to it. Its packed
// value is the record read as one 32-bit number, v in the high half, h in the low.
class QDPoint
{
public:
    QDPoint(int h, int v);
    explicit QDPoint(qint32 packed);

    qint32 Value() const;
    int H() const;
    int V() const;
    void setH(int h);
    void setV(int v);
    void Set(int h, int v);
    std::array<uchar, 4> &PointPtr() { return m_pt; }
    const std::array<uchar, 4> &PointPtr() const { return m_pt; }

    // Between global (screen) and local coordinates of the current port's widget.
    void GlobalToLocal();
    void LocalToGlobal();

    void Add(const QDPoint &other);
    void Add(int dh, int dv);
    void Subtract(const QDPoint &other);
    QDPoint Copy() const { return QDPoint(Value()); }
    QDPoint Delta(const QDPoint &other) const;

    void MoveTo() const;
    void LineTo() const;

    // As a size: scaled by the ratio of the two rectangles, at least 1 each way.
    void Scale(const QDRect &source, const QDRect &destination);
    // As a position: from where it lies in source to the same place in destination.
    void Map(const QDRect &source, const QDRect &destination);

    // This point turned about the centre by the angle in degrees, anticlockwise on the
    // screen; this point is unchanged.
    QDPoint GetRot(const QDPoint &centre, int angle) const;

private:
    std::array<uchar, 4> m_pt{};
};
