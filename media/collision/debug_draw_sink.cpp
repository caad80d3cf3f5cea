#include "media/collision/debug_draw_sink.h"

#include <cstdlib>

QVDebugVp* QVDebugVp::instance_ = nullptr;

namespace {

// The one sink of the process, built during static initialisation.
QVDebugVp g_debugSink;

} // namespace

QVDebugVp::QVDebugVp()
    : lines_{GrowArray<Vector3>(1000), GrowArray<Vector3>(1000), GrowArray<Vector3>(1000),
             GrowArray<Vector3>(1000)},
      points_{GrowArray<Vector3>(1000), GrowArray<Vector3>(1000), GrowArray<Vector3>(1000),
              GrowArray<Vector3>(1000)},
      texts_(1000),
      lineColours_{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFF00FFu},
      pointColours_{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFF00FFu} {
    instance_ = this;
}

QVDebugVp::~QVDebugVp() {
    for (DebugTextRecord& record : texts_) std::free(record.text);
    // Nothing may reach a destroyed sink through the process-wide pointer.
    instance_ = nullptr;
}

void QVDebugVp::DrawLine(const Vector3& from, const Vector3& to, uint32_t colour) {
    const Vector3 pair[2] = {from, to};
    const uint16_t indices[2] = {0, 1};
    DrawPrimitive(0, pair, indices, 2, 2, colour);
}
