// Attachment points of a mesh added to an instance's structure.
#include "media/mesh/indexed_mesh_definition.h"
#include "vex/scene/points.h"

namespace Vex {

void KorvalIndexedMeshDefinition::AttachPoints(ParticleStructure& structure) const {
    for (const PointRecord& point : points_) {
        if (point.name.empty() || (point.name[0] != 'a' && point.name[0] != 'A')) continue;
        std::string first, second;
        AttachmentPoint::GetSubNames(point.name, first, second);
        auto attachment = std::make_unique<AttachmentPoint>(first, second);
        AttachmentPoint* raw = attachment.get();
        Vector3 position = point.position;
        Quaternion orientation;
        orientation.Set(point.orientation);
        if (!skeletonRoot_) {
            structure.AddAttachmentPoint(attachment, false);
        } else if (Particle* holder = structure.AddAttachmentPoint(attachment, true)) {
            // The point's frame is given in the mesh's space; below a bone it is local to it.
            holder->GlobalToLocal(position, orientation);
        } else {
            structure.AddChild(std::move(attachment));
        }
        raw->SetPosition(position);
        raw->SetOrientation(orientation);
    }
}

} // namespace Vex
