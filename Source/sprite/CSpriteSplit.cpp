// Split actions: the sprite cut into cells, merged into pieces that fly on queued actions.
#include "sprite/CSprite.h"

#include "core/Services.h"

#include <kavro/CRandom.h>
#include <kavro/IQuad.h>

#include <algorithm>
#include <cmath>

namespace Orvane
{

using Kavro::Vector2D;
using Kavro::Vector3D;

namespace
{

// Cells narrower or shorter than this lower the column or row count in updateSplitAction.
constexpr int32_t minimumCell = 15;
// The most cells the library's quad takes in one list.
constexpr int64_t mostCells = 65535;

void shuffle(std::vector<int32_t>& list, Kavro::CRandom& random)
{
    // Forward shuffle: each position i swaps with a random index in 0..i, so a list of one or no
    // entries is left as it is.
    for (size_t i = 1; i < list.size(); ++i)
        std::swap(list[i], list[size_t(random.GetInt(0, int32_t(i)))]);
}

void dropZeros(std::vector<int32_t>& sizes)
{
    sizes.erase(std::remove(sizes.begin(), sizes.end(), 0), sizes.end());
}

// count sizes adding up to total, cut at random: each cut takes between lowestCut and (widest - 5)
// off the widest; pieces narrower than 5 at the narrow end join their neighbour; then shuffled.
std::vector<int32_t> randomSizes(int32_t total, int32_t count, int32_t lowestCut, Kavro::CRandom& random)
{
    std::vector<int32_t> sizes(size_t(count), 0);
    sizes[0] = total;
    // Sorting keeps the largest size at index 0, so each cut splits the current largest piece. For
    // example, total 100 and count 3 start as {100,0,0}; a cut of 30 gives {70,30,0} after
    // sorting, and a cut of 20 off the 70 gives {50,30,20}.
    for (int32_t k = 0; k + 1 < count; ++k)
    {
        const int32_t cut = random.GetInt(lowestCut, sizes[0] - 5);
        sizes[size_t(k) + 1] = sizes[0] - cut;
        sizes[0] = cut;
        std::sort(sizes.begin(), sizes.end(), std::greater<int32_t>());
    }
    dropZeros(sizes);
    // Walks in from the narrowest end and adds each piece under 5 to the one before it, stopping
    // at the first piece of 5 or more. The first piece is never merged away. For example,
    // {50,30,3,2} becomes {50,30,5}.
    for (size_t i = sizes.size() - 1; sizes.size() >= 2 && i >= 1; --i)
    {
        if (sizes[i] >= 5) break;
        sizes[i - 1] += sizes[i];
        sizes[i] = 0;
    }
    dropZeros(sizes);
    shuffle(sizes, random);
    return sizes;
}

// count equal sizes adding up to total, the remainder one each to the first ones.
std::vector<int32_t> evenSizes(int32_t total, int32_t count)
{
    // For example, total 10 and count 3 give {4,3,3}.
    std::vector<int32_t> sizes(size_t(count), total / count);
    for (int32_t i = 0; i < total % count; ++i)
        ++sizes[size_t(i)];
    return sizes;
}

// Where a rule looks from: p against the block's centre, in halves of the sprite's size.
template <class Block>
void ruleDistances(const Block& b, const Vector3D& p, const int32_t rect[4], float& front, float& across, Vector3D& d)
{
    // d is p's offset from the block centre. With aspect 0, both axes are divided by the smaller
    // side, so distances are alike in every direction; otherwise each axis is divided by its own
    // side. Sides are clamped to at least 1. After doubling, the sprite's edge lies about 1 away.
    d = p - b.center;
    const float w = float(std::max(rect[2], 1)), h = float(std::max(rect[3], 1));
    if (b.aspect == 0)
    {
        d = d / std::min(w, h);
    }
    else
    {
        d.x = d.x / w;
        d.y = d.y / h;
    }
    d = d * 2.0f;
    // side is dir turned a quarter turn in the plane. front and across are p's distances along and
    // across dir, taken absolute so both sides weigh the same.
    const Vector3D side = b.dir.Cross(Vector3D(0.0f, 0.0f, 1.0f));
    front = std::fabs(b.dir.Dot(d));
    across = std::fabs(side.Dot(d));
}

template <class Block> float edgeWeight(const Block& b, float front, float across)
{
    // The falloff is Gaussian: 1 at the centre and shrinking with distance, with distEdge.x
    // scaling the front distance and distEdge.y the across distance. inv turns it round so the
    // edges weigh most. For example, front 1, across 0 and distEdge.x 1 give exp(-1), about 0.37.
    const float w = std::exp(-(across * across * b.distEdge.y + front * front * b.distEdge.x));
    return b.inv != 0 ? 1.0f - w : w;
}

Vector3D vectorRule(const SplitVectorBlock& b, const Vector3D& p, const int32_t rect[4], Kavro::CRandom& random)
{
    float front = 0.0f, across = 0.0f;
    Vector3D d;
    ruleDistances(b, p, rect, front, across, d);
    // The planar part comes from SplitUnitOrZero(d). z is sqrt(1 - d·d), floored at 0 once d
    // reaches length 1.
    Vector3D out = SplitUnitOrZero(d);
    out.z = std::sqrt(std::max(1.0f - d.Dot(d), 0.0f));
    float* component[3] = {&out.x, &out.y, &out.z};
    // Each component is scaled by a magnitude that the edge weight places between distMin and
    // distMax. A random term in distRandMin..distRandMax is added only when distRandMin <
    // distRandMax, and it is drawn separately for each component.
    for (float* c : component)
    {
        const float w = edgeWeight(b, front, across);
        float base = b.distMin;
        if (b.distRandMin < b.distRandMax) base += random.GetFloat(b.distRandMin, b.distRandMax);
        *c = (w * (b.distMax - b.distMin) + base) * *c;
    }
    const float lows[3] = {b.randMin.x, b.randMin.y, b.randMin.z};
    const float highs[3] = {b.randMax.x, b.randMax.y, b.randMax.z};
    // Each axis gets an offset: a random one within randMin..randMax when the range is open, the
    // fixed value when both ends are equal, and nothing when randMin exceeds randMax.
    for (int i = 0; i < 3; ++i)
    {
        if (lows[i] < highs[i])
            *component[i] += random.GetFloat(lows[i], highs[i]);
        else if (lows[i] == highs[i])
            *component[i] += lows[i];
    }
    return Vector3D(out.x * b.mask.x, out.y * b.mask.y, out.z * b.mask.z);
}

float floatRule(const SplitFloatBlock& b, const Vector3D& p, const int32_t rect[4], Kavro::CRandom& random)
{
    float front = 0.0f, across = 0.0f;
    Vector3D d;
    ruleDistances(b, p, rect, front, across, d);
    // Uses the same magnitude rule as vectorRule, but for one value. Unlike vectorRule, the
    // randMin..randMax term is skipped when both ends are equal.
    float out = edgeWeight(b, front, across) * (b.distMax - b.distMin) + b.distMin;
    if (b.distRandMin < b.distRandMax) out += random.GetFloat(b.distRandMin, b.distRandMax);
    if (b.randMin < b.randMax) out += random.GetFloat(b.randMin, b.randMax);
    return out * b.mask;
}

// The motion law: with damping k > 0 the speed eases towards acceleration x k from the start pose;
// without, plain uniform acceleration from the rest place (no start term).
void motionAt(const Vector3D& start, const Vector3D& velocity, const Vector3D& acceleration, float k, float t,
              Vector3D& position, Vector3D& speed)
{
    // At t 0 the position is start, and the speed tends to terminal. For example, k 2,
    // acceleration (1,0,0) and velocity 0 give terminal (2,0,0); at t 1 the speed is 2(1 - e^-2),
    // about 1.73.
    if (k > 0.0f)
    {
        const Vector3D terminal = acceleration * k;
        const float fall = std::exp(-k * t);
        position = start + terminal * t + (velocity - terminal) * ((1.0f - fall) / k);
        speed = terminal + (velocity - terminal) * fall;
    }
    else
    {
        // start is ignored here, so a startPosition or startRotation set by pushSplitAction takes
        // effect only with positive damping.
        position = velocity * t + acceleration * (t * t * 0.5f);
        speed = velocity + acceleration * t;
    }
}

} // namespace

void CSprite::splitFace(int32_t rows, int32_t columns, const float& mergeRatio, int32_t seed, const int32_t& even)
{
    // No grid has fewer than one row or column.
    if (rows < 1 || columns < 1) return;
    // Compared with what was asked before, not with the counts the cell size reduced them to.
    const EffectState& asked = readEffects();
    // seed and even are kept as floats in the effect state, so they are compared as floats.
    if (rows == asked.splitRequestedRows && columns == asked.splitRequestedColumns &&
        mergeRatio == asked.splitMergeRatio && float(seed) == asked.splitSeed && float(even) == asked.splitEven)
        return;
    EffectState& e = editEffects();
    // The requested counts are kept apart from splitRows and splitColumns, which updateSplitAction
    // may lower.
    e.splitRequestedRows = e.splitRows = rows;
    e.splitRequestedColumns = e.splitColumns = columns;
    e.splitMergeRatio = mergeRatio;
    e.splitSeed = float(seed);
    e.splitEven = float(even);
    // A new grid restarts the free-running time that updateSplitActionTime adds.
    e.splitActionTime = 0.0f;
    updateSplitAction(seed, even);
}

void CSprite::updateSplitAction(int32_t seed, const int32_t& even)
{
    EffectState& e = editEffects();
    // Pieces, cells, actions and roots are emptied first. Any early return below therefore leaves
    // the sprite unsplit, with splitCount 0, so pushSplitAction ignores it.
    e.splitCount = 0;
    e.splitPieces.clear();
    e.splitActions.clear();
    e.splitList.clear();
    // Whatever the outcome, the quad is laid out again: whole or in cells.
    dirty = 1;
    const int32_t w = rect[2], h = rect[3];
    if ((e.splitRows <= 1 && e.splitColumns <= 1) || w <= 0 || h <= 0) return;
    // For example, width 100 with 10 columns gives cells of 10, below 15, so the columns become
    // 100/15 = 6.
    if (w / e.splitColumns < minimumCell) e.splitColumns = w / minimumCell;
    if (h / e.splitRows < minimumCell) e.splitRows = h / minimumCell;
    // Too small for one cell of the minimum size, or more cells than one quad list holds: left whole.
    if (e.splitColumns < 1 || e.splitRows < 1 || int64_t(e.splitRows) * e.splitColumns > mostCells) return;
    int32_t cellTotal = e.splitRows * e.splitColumns;
    // The base quad, when there is one, gets one quad per cell.
    if (Kavro::IQuad* quad = baseQuad()) quad->setQuadCount(cellTotal);

    // One generator, seeded from seed, feeds the sizes, corner jitter, shuffle and merge in that
    // order, so the same seed and grid give the same pieces.
    Kavro::CRandom random{uint32_t(seed)};
    std::vector<int32_t> widths, heights;
    std::vector<Vector2D> points;
    if (even != 0)
    {
        widths = evenSizes(w, e.splitColumns);
        heights = evenSizes(h, e.splitRows);
        // On an even grid every corner offset stays zero, so the cells are plain rectangles.
        points.assign(size_t(e.splitRows + 1) * size_t(e.splitColumns + 1), Vector2D());
    }
    else
    {
        widths = randomSizes(w, e.splitColumns, 5, random);
        e.splitColumns = int32_t(widths.size());
        heights = randomSizes(h, e.splitRows, 1, random);
        e.splitRows = int32_t(heights.size());
        cellTotal = e.splitRows * e.splitColumns;
        points.assign(size_t(e.splitRows + 1) * size_t(e.splitColumns + 1), Vector2D());
        // Each inner grid point moves by up to 40% of the cell before it (negatively) or the cell
        // after it (positively). Border points stay put, so the sprite's outline keeps its shape.
        // For example, neighbouring widths 20 and 30 give an x offset in -8..12.
        for (int32_t r = 0; r <= e.splitRows; ++r)
            for (int32_t c = 0; c <= e.splitColumns; ++c)
            {
                Vector2D& offset = points[size_t(r) * size_t(e.splitColumns + 1) + size_t(c)];
                offset.x = c == 0 || c == e.splitColumns
                               ? 0.0f
                               : float(random.GetInt(int32_t(float(widths[size_t(c) - 1]) * -0.4f),
                                                     int32_t(float(widths[size_t(c)]) * 0.4f)));
                offset.y = r == 0 || r == e.splitRows
                               ? 0.0f
                               : float(random.GetInt(int32_t(float(heights[size_t(r) - 1]) * -0.4f),
                                                     int32_t(float(heights[size_t(r)]) * 0.4f)));
            }
    }

    // Cells, row by row.
    e.splitPieces.resize(size_t(cellTotal));
    // Grid points are stored row by row, with splitColumns + 1 points per row.
    const auto point = [&](int32_t r, int32_t c) { return points[size_t(r) * size_t(e.splitColumns + 1) + size_t(c)]; };
    int32_t y = 0;
    for (int32_t r = 0; r < e.splitRows; ++r)
    {
        int32_t x = 0;
        for (int32_t c = 0; c < e.splitColumns; ++c)
        {
            SplitPiece& cell = e.splitPieces[size_t(r) * size_t(e.splitColumns) + size_t(c)];
            cell.x = x;
            cell.y = y;
            cell.w = widths[size_t(c)];
            cell.h = heights[size_t(r)];
            // The centre is measured from the sprite's middle. For example, with width 100, a
            // first cell 20 wide has x 10 - 50 = -40.
            cell.centre = Vector3D(float(x) + float(cell.w) * 0.5f - float(w) * 0.5f,
                                   float(y) + float(cell.h) * 0.5f - float(h) * 0.5f, 0.0f);
            cell.cornerOffsets[0] = point(r, c);
            cell.cornerOffsets[1] = point(r, c + 1);
            cell.cornerOffsets[2] = point(r + 1, c);
            cell.cornerOffsets[3] = point(r + 1, c + 1);
            x += cell.w;
        }
        y += heights[size_t(r)];
    }

    // Merging: seed cells at random, then every other cell joins an assigned neighbour.
    const int32_t n = cellTotal;
    // Seeds are the cells that start pieces. Merge ratio 0 keeps every cell as its own piece;
    // ratio 1 leaves no seeds, and then cell 0 becomes the only seed. For example, 12 cells with
    // ratio 0.75 give 3 seeds.
    const int32_t seeds = int32_t(float(n) * (1.0f - std::clamp(e.splitMergeRatio, 0.0f, 1.0f)));
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        order[size_t(i)] = i;
    shuffle(order, random);
    std::vector<uint8_t> assigned(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < seeds && i < n; ++i)
        assigned[size_t(order[size_t(i)])] = 1;
    if (seeds <= 0) assigned[0] = 1;
    // Sweeps repeat until every cell is assigned. A cell joins one of its already assigned
    // four-way neighbours, picked at random, so pieces grow outward from their seeds. A cell with
    // no assigned neighbour waits for the next sweep, and cells assigned earlier in a sweep
    // already count for later cells in the same sweep.
    for (bool left = true; left;)
    {
        left = false;
        for (int32_t i = 0; i < n; ++i)
        {
            if (assigned[size_t(i)]) continue;
            const int32_t r = i / e.splitColumns, c = i % e.splitColumns;
            int32_t near[4];
            int32_t count = 0;
            if (c > 0 && assigned[size_t(i - 1)]) near[count++] = i - 1;
            if (c + 1 < e.splitColumns && assigned[size_t(i + 1)]) near[count++] = i + 1;
            if (r > 0 && assigned[size_t(i - e.splitColumns)]) near[count++] = i - e.splitColumns;
            if (r + 1 < e.splitRows && assigned[size_t(i + e.splitColumns)]) near[count++] = i + e.splitColumns;
            if (count == 0)
            {
                left = true;
                continue;
            }
            // group points at a neighbour, not necessarily at a root; it is resolved to the root
            // below.
            e.splitPieces[size_t(i)].group = count == 1 ? near[0] : near[random.GetInt(0, count - 1)];
            assigned[size_t(i)] = 1;
        }
    }

    // Pieces: the roots in index order, then every cell resolved to its root.
    for (int32_t i = 0; i < n; ++i)
        if (e.splitPieces[size_t(i)].group == -1)
        {
            // Pieces are numbered in cell index order of their roots.
            e.splitPieces[size_t(i)].pieceIndex = e.splitCount++;
            e.splitList.push_back(i);
        }
    for (SplitPiece& cell : e.splitPieces)
    {
        if (cell.group == -1) continue;
        // Group links only ever point to cells assigned earlier, so following them ends at a cell
        // whose group is -1.
        int32_t root = cell.group;
        while (e.splitPieces[size_t(root)].group != -1)
            root = e.splitPieces[size_t(root)].group;
        SplitPiece& rootCell = e.splitPieces[size_t(root)];
        cell.group = root;
        cell.pieceIndex = rootCell.pieceIndex;
        rootCell.cellCount += 1;
        // Only the other cells' centres are summed here; the root's own centre is added below,
        // before dividing by cellCount.
        rootCell.groupCentre += Vector2D(cell.centre.x, cell.centre.y);
    }
    for (int32_t index : e.splitList)
    {
        SplitPiece& root = e.splitPieces[size_t(index)];
        root.groupCentre += Vector2D(root.centre.x, root.centre.y);
        root.groupCentre = root.groupCentre / float(root.cellCount);
    }
    // Each cell copies its root's piece centre and cell count.
    for (SplitPiece& cell : e.splitPieces)
        if (cell.group != -1)
        {
            cell.groupCentre = e.splitPieces[size_t(cell.group)].groupCentre;
            cell.cellCount = e.splitPieces[size_t(cell.group)].cellCount;
        }
}

void CSprite::clearSplitAction()
{
    if (effectState)
        effectState->splitActions.clear();
}

void CSprite::pushSplitAction(const SplitActionDesc& desc)
{
    if (readEffects().splitCount < 1) return;
    EffectState& e = editEffects();
    // A negative (or not a number) length counts as none.
    const float time = desc.time > 0.0f ? desc.time : 0.0f;
    // Each new action starts from a copy of the previous action's motions, so any rule not enabled
    // in desc keeps the previous value.
    const SplitAction* previous = e.splitActions.empty() ? nullptr : &e.splitActions.back();
    SplitAction action;
    action.time = time;
    action.motions.resize(size_t(e.splitCount));
    // Each action draws from its own seed, independent of the grid's generator.
    Kavro::CRandom random{uint32_t(desc.seed)};
    for (int32_t i = 0; i < e.splitCount; ++i)
    {
        const Vector2D g = e.splitPieces[size_t(e.splitList[size_t(i)])].groupCentre;
        const Vector3D p(g.x, g.y, 0.0f);
        SplitPieceMotion& m = action.motions[size_t(i)];
        if (previous) m = previous->motions[size_t(i)];
        m.damping = desc.regist;
        m.angularDamping = desc.angRegist;
        if (desc.vel.enabled) m.velocity = vectorRule(desc.vel, p, rect, random);
        if (desc.acc.enabled) m.acceleration = vectorRule(desc.acc, p, rect, random);
        if (desc.angVel.enabled) m.angularVelocity = vectorRule(desc.angVel, p, rect, random);
        if (desc.angAcc.enabled) m.angularAcceleration = vectorRule(desc.angAcc, p, rect, random);
        if (desc.delay.enabled) m.delay = floatRule(desc.delay, p, rect, random);
        // The delay is clamped into 0..time, so a piece never starts after its action ends.
        m.delay = std::clamp(m.delay, 0.0f, time);
    }
    for (int32_t i = 0; i < e.splitCount; ++i)
    {
        SplitPieceMotion& cur = action.motions[size_t(i)];
        if (!previous)
        {
            // A piece that never starts in its first action stays put.
            if (cur.delay >= time) cur.velocity = cur.acceleration = cur.angularVelocity = cur.angularAcceleration = {};
            continue;
        }
        const SplitPieceMotion& prev = previous->motions[size_t(i)];
        // A piece whose delay reaches the end of this action never starts in it, so it carries on
        // with the previous action's motion.
        if (cur.delay >= time)
        {
            cur.velocity = prev.velocity;
            cur.acceleration = prev.acceleration;
            cur.angularVelocity = prev.angularVelocity;
            cur.angularAcceleration = prev.angularAcceleration;
        }
        // Where the piece is in the previous action at the moment it starts in this one.
        const float s = cur.delay + previous->time - prev.delay;
        Vector3D speed, turning;
        motionAt(prev.startPosition, prev.velocity, prev.acceleration, prev.damping, s, cur.startPosition, speed);
        motionAt(prev.startRotation, prev.angularVelocity, prev.angularAcceleration, prev.angularDamping, s,
                 cur.startRotation, turning);
        // Without a new velocity rule, the piece goes on at the speed it had reached, so its
        // motion has no jump.
        if (!desc.vel.enabled) cur.velocity = speed;
        if (!desc.angVel.enabled) cur.angularVelocity = turning;
    }
    e.splitActions.push_back(std::move(action));
}

void CSprite::beginSplitAction(const float& from, const float& to, const float& duration, EasingKind easing,
                               const int32_t& keepRunning)
{
    EffectState& e = editEffects();
    float total = 0.0f;
    for (const SplitAction& action : e.splitActions)
        total += action.time * 1000.0f;
    e.splitAction.set(from * total, to * total, toWholeMilliseconds(duration), int32_t(easing));
    e.splitActionRunning = uint32_t(keepRunning);
    effectsQuiet = 0;
}

void CSprite::updateSplitActionTime()
{
    EffectState& e = *effectState;
    // When the clock's update reports true, the free-running time is dropped and the pieces are
    // laid out again.
    if (e.splitAction.update())
    {
        e.splitActionTime = 0.0f;
        e.splitDirty = 1;
        return;
    }
    // A clock of no duration has no speed to keep running at.
    if (e.splitActionRunning == 0 || !(e.splitAction.duration > 0.0f)) return;
    e.splitDirty = 1;
    const Services* services = getServices();
    const float speed = services ? services->frameSpeed : 1.0f;
    // Beyond the clock, running time advances at the clock's own rate, (to - from)/duration. Each
    // frame adds 16 times that, scaled by frameSpeed and timeScale. For example, a span of 1500
    // over a duration of 1000 adds 24 a frame at speed 1.
    e.splitActionTime += speed * 16.0f * readRare().timeScale * (e.splitAction.to - e.splitAction.from) / e.splitAction.duration;
}

void CSprite::applySplitAction()
{
    EffectState& e = *effectState;
    if (e.splitPieces.empty() || e.splitActions.empty() || !e.splitDirty) return;
    // Milliseconds are turned into seconds to match the actions' time.
    float t = (e.splitAction.scaledValue + e.splitActionTime) * 0.001f;
    size_t k = 0;
    // This finds the action k that holds t, and t's offset into it. Past the last action, t is
    // measured from that action's start, so the pieces keep moving on its motion.
    while (k < e.splitActions.size() && e.splitActions[k].time < t)
    {
        t -= e.splitActions[k].time;
        ++k;
    }
    if (k == e.splitActions.size())
    {
        k = e.splitActions.size() - 1;
        t = e.splitActions[k].time + t;
    }
    for (SplitPiece& cell : e.splitPieces)
    {
        const size_t s = size_t(cell.pieceIndex);
        size_t a = k;
        // A piece whose delay in action k has not ended is still in the previous action, at its
        // offset there. In the first action it waits at offset 0.
        float local = t - e.splitActions[k].motions[s].delay;
        if (local < 0.0f && k > 0)
        {
            a = k - 1;
            local = e.splitActions[a].time + t - e.splitActions[a].motions[s].delay;
        }
        local = std::max(local, 0.0f);
        const SplitPieceMotion& m = e.splitActions[a].motions[s];
        Vector3D unused;
        motionAt(m.startPosition, m.velocity, m.acceleration, m.damping, local, cell.position, unused);
        motionAt(m.startRotation, m.angularVelocity, m.angularAcceleration, m.angularDamping, local, cell.rotation,
                 unused);
    }
    dirty = 1;
}

} // namespace Orvane
