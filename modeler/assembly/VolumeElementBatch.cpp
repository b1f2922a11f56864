// The volume elements of a build assembled in batches: the elements' own
// work on the threads of the system, the system matrix filled row by row in
// element order.

#include "modeler/assembly/VolumeElementBatch.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "core/PhaseTimers.h"
#include "solvers/ParallelBlocks.h"

namespace Morvek {

namespace {

// A block's row shares as the global system the constraints add a volume
// element's matrix into; the system is only read.
struct RowShareTarget {
    const Assembly& assembly;
    Assembly::RowShares& shares;

    void AssembleLocalMatrix(const Vector<int>& equationIds, const Assembly::LocalMatrix& localMatrix)
    {
        assembly.GatherRowShares(equationIds, localMatrix, shares);
    }
    void AssembleRightHandSide(const Vector<int>&, const Assembly::LocalVector&)
    {
        throw std::logic_error("a volume element has no right-hand side");
    }
};

}  // namespace

VolumeElementBatch::HeldText::int_type VolumeElementBatch::HeldText::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        text.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize VolumeElementBatch::HeldText::xsputn(const char* s, std::streamsize n)
{
    text.append(s, static_cast<std::size_t>(n));
    return n;
}

VolumeElementBatch::VolumeElementBatch(const RunSettings& settings, const Constraints& constraints,
                                       Assembly& assembly)
    : settings(settings), constraints(constraints), assembly(assembly)
{
}

VolumeElementBatch::~VolumeElementBatch() { ReleaseText(held.text.size()); }

TransientElement& VolumeElementBatch::Open(const VolumeElementSource& source)
{
    if (!standardError)
        standardError = std::cerr.rdbuf(&held);
    pending.emplace_back();
    pending.back().source = source;
    open = true;
    return pending.back().volume;
}

void VolumeElementBatch::Close()
{
    Pending& element = pending.back();
    element.heldTextEnd = held.text.size();
    // Three equations per node.
    const std::size_t m = 3 * element.volume.nodeIds.size();
    matrixBytes += m * m * sizeof(std::complex<double>);
    open = false;
}

void VolumeElementBatch::Drop()
{
    if (!open)
        return;
    pending.pop_back();
    open = false;
    if (pending.empty())
        ReleaseText(held.text.size());
}

void VolumeElementBatch::GatherShares(Pending& element, Assembly::LocalMatrix& localMatrix,
                                      Vector<int>& equationIds, Assembly::RowShares& rowShares) const
{
    TransientElement& volume = element.volume;
    volume.element->FillEquationIds(equationIds);
    volume.element->ComputeLocalMatrix(localMatrix);
    RowShareTarget target{assembly, rowShares};
    constraints.DistributeLocalToGlobal(Constraints::kAllSteps, volume.nodeIds, equationIds, &localMatrix, nullptr,
                                        target);
}

int VolumeElementBatch::Threads() const
{
    return SystemThreads(settings.threadCount, static_cast<std::size_t>(std::max(0, assembly.FreeEquationCount())));
}

void VolumeElementBatch::Flush(const Raise& raise, bool keepRoom)
{
    if (open)
        Drop();
    const std::size_t count = pending.size();
    std::size_t failed = count;
    std::exception_ptr error;
    if (count > 0) {
        const int threads = Threads();
        // Blocks of consecutive elements, a few per thread, taken one at a
        // time by the threads that find a core; the shares do not depend on
        // the split.
        const int blocks = threads > 1 ? static_cast<int>(std::min<std::size_t>(count, 4 * std::size_t(threads))) : 1;
        if (shares.size() < static_cast<std::size_t>(blocks))
            shares.resize(static_cast<std::size_t>(blocks));
        failedAt.assign(static_cast<std::size_t>(blocks), count);
        errors.assign(static_cast<std::size_t>(blocks), std::exception_ptr());
        {
            const PhaseTimer timer(Phase::ElementMatrices);
            RunBlocks(threads, blocks, [&](int b) {
                const std::size_t first = KernelBlockStart(count, blocks, b);
                const std::size_t last = KernelBlockStart(count, blocks, b + 1);
                Assembly::RowShares& blockShares = shares[static_cast<std::size_t>(b)];
                blockShares.Clear();
                Assembly::LocalMatrix localMatrix;
                Vector<int> equationIds;
                for (std::size_t e = first; e < last; ++e) {
                    try {
                        GatherShares(pending[e], localMatrix, equationIds, blockShares);
                    } catch (...) {
                        // The block stops at its first failing element: the
                        // shares it holds are those of the elements before.
                        failedAt[static_cast<std::size_t>(b)] = e;
                        errors[static_cast<std::size_t>(b)] = std::current_exception();
                        return;
                    }
                }
            });
        }
        // The first failing element ends the batch; the blocks after its
        // block are not assembled.
        std::size_t used = static_cast<std::size_t>(blocks);
        for (std::size_t b = 0; b < used; ++b)
            if (failedAt[b] < count) {
                failed = failedAt[b];
                error = errors[b];
                used = b + 1;
            }
        try {
            const PhaseTimer timer(Phase::MatrixEntries);
            assembly.AddRowShares(shares.data(), used);
        } catch (...) {
            failed = count;
            error = std::current_exception();
        }
    }
    VolumeElementSource source;
    std::size_t textEnd = held.text.size();
    if (failed < count) {
        source = pending[failed].source;
        textEnd = pending[failed].heldTextEnd;
    }
    pending.clear();
    matrixBytes = 0;
    failedAt.clear();
    errors.clear();
    if (keepRoom) {
        for (Assembly::RowShares& blockShares : shares)
            blockShares.Clear();
    } else {
        std::vector<Assembly::RowShares>().swap(shares);
    }
    ReleaseText(textEnd);
    if (!error)
        return;
    if (failed < count && raise)
        raise(source, error);
    std::rethrow_exception(error);
}

void VolumeElementBatch::ReleaseText(std::size_t end)
{
    if (!standardError)
        return;
    std::cerr.rdbuf(standardError);
    standardError = nullptr;
    if (end > 0) {
        std::cerr.write(held.text.data(), static_cast<std::streamsize>(std::min(end, held.text.size())));
        std::cerr.flush();
    }
    std::string().swap(held.text);
}

}  // namespace Morvek
