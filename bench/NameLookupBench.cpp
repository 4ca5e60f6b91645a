// A script's link by name among many objects of one task: every object linked to the object made last,
// against every object linked to the object made first (the control), in one process on the same objects.
// Rounds alternate between the two; the ratio is last / first of the medians, and should stay near 1 however
// many objects the task holds.
//
//   bench_name_lookup [objects] [rounds]     (defaults 60000 and 5)

#include "app/CApp.h"
#include "core/CTaskMain.h"
#include "core/CTaskObject.h"
#include "core/TaskObjectLinks.h"

#include "PeerRuns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// "s" and the number, as the scripts name their objects.
std::string nameOf(int i)
{
    std::string name = std::to_string(i);
    name.insert(name.begin(), 's');
    return name;
}

// Links every object to the named one, as many `link(name)` calls do; milliseconds.
double linkAllTo(Orvane::CTask* task, const std::vector<Orvane::CTaskObject*>& objects, const std::string& name)
{
    const auto start = std::chrono::steady_clock::now();
    for (Orvane::CTaskObject* object : objects)
        Orvane::LinkToNamedObject(task, *object, name.c_str());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    auto* app = new Orvane::CApp("bench");
    Orvane::CApp::set(app);
    auto* task = new Orvane::CTaskMain();
    task->setServices(app);
    app->taskStack.push_back(task);
    {
        std::vector<Orvane::CTaskObject*> objects;
        for (int i = 0; i < count; ++i)
            objects.push_back(new Orvane::CTaskObject(app, nameOf(i)));
        const std::string first = nameOf(0), last = nameOf(count - 1);
        std::vector<double> lastTimes, firstTimes;
        const double loadBefore = OrvaneBench::MachineLoad();
        for (int round = 0; round < rounds; ++round)
        {
            if (round % 2 == 0)
                lastTimes.push_back(linkAllTo(task, objects, last)), firstTimes.push_back(linkAllTo(task, objects, first));
            else
                firstTimes.push_back(linkAllTo(task, objects, first)), lastTimes.push_back(linkAllTo(task, objects, last));
        }
        const OrvaneBench::Spread l = OrvaneBench::SpreadOf(lastTimes), f = OrvaneBench::SpreadOf(firstTimes);
        std::printf("%d objects, %d links a round, %d rounds (load %.1f-%.1f)\n", count, count, rounds, loadBefore,
                    OrvaneBench::MachineLoad());
        std::printf("links to the last object  (\"%s\"): %.2f ms [%.2f-%.2f]\n", last.c_str(), l.median, l.low, l.high);
        std::printf("links to the first object (\"%s\"): %.2f ms [%.2f-%.2f]\n", first.c_str(), f.median, f.low, f.high);
        std::printf("ratio last / first: %.3f\n", l.median / f.median);
        for (Orvane::CTaskObject* object : objects)
            object->release();
    }
    app->taskStack.clear();
    task->release();
    Orvane::CApp::set(nullptr);
    app->release();
    return 0;
}
