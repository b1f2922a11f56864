// The integral statements of the facade: the post part finds and integrates
// the element, the checks note the region's graph file and a result taken.

#include "modeler/Modeler.h"
#include "modeler/post/Reports.h"

namespace Morvek {

void Modeler::GenerateVolIntElement(const int nodeIds[4], int id)
{
    const PostProcessing::IntegralElement element = post.VolumeIntegralElement(nodeIds, id);
    if (!post.VolumeIntegralsE().count(element.region))
        checks.CheckGraphFile(element.statement, "region", "the region id", element.region, post.VolumeRegions(),
                              VolumeGraphFileName);
    const PostProcessing::ElementIntegrals integrals = post.IntegrateVolumeElement(nodeIds, element);
    checks.NoteResultGathered(element.statement);
    post.AddVolumeIntegrals(element.region, integrals);
}

void Modeler::GenerateSurfIntElement(const int nodeIds[4], int id)
{
    const PostProcessing::IntegralElement element = post.SurfaceIntegralElement(nodeIds, id);
    if (!post.SurfaceIntegralsE().count(element.region))
        checks.CheckGraphFile(element.statement, "region", "the region id", element.region, post.SurfaceRegions(),
                              SurfaceGraphFileName);
    const PostProcessing::ElementIntegrals integrals = post.IntegrateSurfaceElement(element);
    checks.NoteResultGathered(element.statement);
    post.AddSurfaceIntegrals(element.region, integrals);
}

}  // namespace Morvek
