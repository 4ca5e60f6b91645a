/*
 * Holds the shared machinery of the Hermite paths: collecting points, starting a progress that
 * runs from 0 to 1, finding the span of keys that holds the progress, and placing current on that
 * span. update advances the progress and then evaluates. A seek sets the time, picks where the
 * span search starts, finds the span and evaluates. segment also serves as the running flag: at -1
 * nothing runs, and findSegment, evaluate and update each check it first.
 */
#include "curve/CHermiteSpline.h"

#include "curve/SplineValue.h"

namespace Orvane
{

template <class T> auto CHermiteSpline<T>::addPoint(const T& position, const float& time, const float& weight)
    -> const Point&
{
    Point point;
    point.position = position;
    point.time = time;
    point.weight = weight;
    // Points are numbered 0, 1, 2… in the order they are added.
    point.number = uint32_t(points.size());
    points.push_back(point);
    // The reference points into the vector, so a later addPoint may move it.
    return points.back();
}

template <class T> void CHermiteSpline<T>::reset()
{
    points.clear();
    keys.clear();
    segment = -1;
    progress.complete();
}

template <class T> void CHermiteSpline<T>::startProgress(const float& duration, const int32_t& easing)
{
    progress.from = 0.0f;
    progress.to = 1.0f;
    progress.elapsed = 0.0f;
    progress.frameStamp = 0;
    progress.value = 0.0f;
    progress.scaledValue = 0.0f;
    progress.duration = float(toWholeMilliseconds(duration));
    progress.easing = validEasing(easing);
    // A zero duration lands at once on the end, inactive: value 1, scaledValue 1 × valueScale.
    if (progress.duration == 0.0f)
    {
        progress.active = 0;
        progress.value = 1.0f;
        progress.scaledValue = progress.valueScale;
        progress.from = 1.0f;
    }
    else
    {
        progress.active = 1;
    }
}

template <class T> void CHermiteSpline<T>::positionOnlyKeys()
{
    keys.clear();
    for (const Point& point : points)
    {
        Key key;
        key.position = point.position;
        keys.push_back(key);
    }
}

template <class T> void CHermiteSpline<T>::findSegment()
{
    if (segment < 0)
        return;
    const int32_t count = int32_t(keys.size());
    // With fewer than 3 keys the span is left as it is; once the progress has finished, the path
    // stops.
    if (count < 3 || !progress.active)
    {
        if (!progress.active)
            segment = -1;
        return;
    }
    const float p = parameter();
    // For example, with searchFrom 3, five keys, keys[2].time 0.4 and p 0.5, the search starts at
    // 3; otherwise it starts at 1.
    segment = searchFrom > 1 && searchFrom < count && keys[size_t(searchFrom) - 1].time <= p ? searchFrom : 1;
    // A progress before the first key's time keeps the starting span.
    if (keys[0].time > p)
        return;
    while (segment < count && !(keys[segment - 1].time <= p && p < keys[segment].time))
        ++segment;
    // A p at or past the last key's time, such as 1.0, meets no strict upper bound and takes the
    // last span.
    if (segment >= count)
        segment = count - 1;
}

template <class T> int CHermiteSpline<T>::evaluate()
{
    if (segment < 0)
    {
        // When not running, current snaps to the last key and the result is 0.
        if (!keys.empty())
            current = keys.back().position;
        return 0;
    }
    const size_t count = keys.size();
    findSegment();
    // With fewer than two keys there is no span, so current is left unchanged.
    if (count < 2)
        return 1;
    if (segment < 0)
    {
        current = keys.back().position;
        return 1;
    }
    const Key& start = keys[size_t(segment) - 1];
    const Key& end = keys[size_t(segment)];
    // The fraction across the span: with start 0.2, end 0.6 and p 0.3, s is 0.25.
    const float s = (parameter() - start.time) / (end.time - start.time);
    if (count == 2)
        current = lerpValue(start.position, end.position, s);
    else
        current = hermiteValue(start.position, end.startTangent, end.position, end.tangent, s);
    return 1;
}

template <class T> int CHermiteSpline<T>::update()
{
    if (segment < 0)
        return 0;
    // The progress advances first, so current matches the new time.
    const int result = progress.update();
    evaluate();
    return result;
}

template <class T> void CHermiteSpline<T>::setTimer(const float& t)
{
    seek(t, 1);
}

template <class T> void CHermiteSpline<T>::setTimerForward(const float& t)
{
    // A segment of -1 or 1 as the start falls back to a search from 1 in findSegment.
    seek(t, segment);
}

template <class T> void CHermiteSpline<T>::seek(const float& t, int32_t from)
{
    progress.setTime(t);
    searchFrom = from;
    // Setting segment to 1 first keeps findSegment from stopping at -1, which brings a finished
    // path back to life.
    segment = 1;
    findSegment();
    // The placement may search again: from what was just found.
    searchFrom = segment;
    evaluate();
    // Reset so that later updates search from the first span again.
    searchFrom = 1;
}

template class CHermiteSpline<Kavro::Vector3D>;
template class CHermiteSpline<float>;

} // namespace Orvane
