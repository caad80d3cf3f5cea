#pragma once
// The process-wide debug-draw sink to which spatial code may send lines, points and texts.
// In this program it records nothing: every drawing operation is empty.
#include <cstdint>

#include "core/math/vector_helpers.h"
#include "media/collision/grow_array.h"

// A text placed for display; the sink keeps none in this program.
struct DebugTextRecord {
    Vector3 position;
    uint32_t colour;
    char* text;  // owned
};

class QVDebugVp {
public:
    QVDebugVp();
    // Frees the text strings and clears the process-wide pointer.
    virtual ~QVDebugVp();
    QVDebugVp(const QVDebugVp&) = delete;
    QVDebugVp& operator=(const QVDebugVp&) = delete;

    // The process-wide instance, or null once it has been destroyed.
    static QVDebugVp* Instance() { return instance_; }

    virtual bool IsActive() { return true; }
    virtual void Clear() {}
    virtual void DrawPoint(const Vector3&, uint32_t) {}
    virtual void DrawText(const Vector3&, const char*, uint32_t) {}
    // The primitive all drawing goes through; it does nothing here.
    virtual void DrawPrimitive(int32_t, const Vector3*, const uint16_t*, int32_t, int32_t, uint32_t) {}
    virtual void DrawLine(const Vector3& from, const Vector3& to, uint32_t colour);
    virtual void DrawTriangle(const Vector3&, const Vector3&, const Vector3&, uint32_t) {}
    virtual void Flush() {}

    const GrowArray<Vector3>& Lines(int index) const { return lines_[index]; }
    const GrowArray<Vector3>& Points(int index) const { return points_[index]; }
    int32_t TextCount() const { return texts_.Size(); }
    uint32_t LineColour(int index) const { return lineColours_[index]; }
    uint32_t PointColour(int index) const { return pointColours_[index]; }
    bool IsEnabled() const { return enabled_ != 0; }

private:
    static QVDebugVp* instance_;

    GrowArray<Vector3> lines_[4];
    GrowArray<Vector3> points_[4];
    GrowArray<DebugTextRecord> texts_;
    uint32_t lineColours_[4];
    uint32_t pointColours_[4];
    uint8_t enabled_ = 1;
};
